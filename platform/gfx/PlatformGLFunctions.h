/*
 * Holds a table of OpenGL entry points that is generated from a single list. KY_GL_FUNCTIONS
 * applies whatever macro it is given to each entry, and it is expanded twice: here to declare one
 * pointer member per function, and in Load to look up and assign that same member. A function
 * added to the list is therefore both declared and loaded with no other edit. The pointers start
 * out null, so Load has to run, with a context current, before a call is made through the table.
 * The list macro stays defined after this header because Load's source file expands it again.
 */
#pragma once

#include <string>

#include <GL/glcorearb.h>

// The OpenGL 3.3 core functions the GL device calls, loaded through the
// window system's lookup (SDL_GL_GetProcAddress) once a context is current.
// Called as m_gl.Clear(...), m_gl.DrawArrays(...).
#define KY_GL_FUNCTIONS(X)                                                                                     \
    X(GetString, GETSTRING)                                                                                    \
    X(GetIntegerv, GETINTEGERV)                                                                                \
    X(GetError, GETERROR)                                                                                      \
    X(Flush, FLUSH)                                                                                            \
    X(Finish, FINISH)                                                                                          \
    X(Enable, ENABLE)                                                                                          \
    X(Disable, DISABLE)                                                                                        \
    X(Viewport, VIEWPORT)                                                                                      \
    X(DepthRange, DEPTHRANGE)                                                                                  \
    X(Scissor, SCISSOR)                                                                                        \
    X(Clear, CLEAR)                                                                                            \
    X(ClearColor, CLEARCOLOR)                                                                                  \
    X(ClearDepth, CLEARDEPTH)                                                                                  \
    X(ClearStencil, CLEARSTENCIL)                                                                              \
    X(ColorMask, COLORMASK)                                                                                    \
    X(DepthMask, DEPTHMASK)                                                                                    \
    X(DepthFunc, DEPTHFUNC)                                                                                    \
    X(StencilMask, STENCILMASK)                                                                                \
    X(StencilFunc, STENCILFUNC)                                                                                \
    X(StencilOp, STENCILOP)                                                                                    \
    X(BlendFuncSeparate, BLENDFUNCSEPARATE)                                                                    \
    X(BlendEquationSeparate, BLENDEQUATIONSEPARATE)                                                            \
    X(CullFace, CULLFACE)                                                                                      \
    X(FrontFace, FRONTFACE)                                                                                    \
    X(PolygonMode, POLYGONMODE)                                                                                \
    X(PixelStorei, PIXELSTOREI)                                                                                \
    X(ReadPixels, READPIXELS)                                                                                  \
    X(GenFramebuffers, GENFRAMEBUFFERS)                                                                        \
    X(DeleteFramebuffers, DELETEFRAMEBUFFERS)                                                                  \
    X(BindFramebuffer, BINDFRAMEBUFFER)                                                                        \
    X(FramebufferRenderbuffer, FRAMEBUFFERRENDERBUFFER)                                                        \
    X(CheckFramebufferStatus, CHECKFRAMEBUFFERSTATUS)                                                          \
    X(BlitFramebuffer, BLITFRAMEBUFFER)                                                                        \
    X(GenRenderbuffers, GENRENDERBUFFERS)                                                                      \
    X(DeleteRenderbuffers, DELETERENDERBUFFERS)                                                                \
    X(BindRenderbuffer, BINDRENDERBUFFER)                                                                      \
    X(RenderbufferStorageMultisample, RENDERBUFFERSTORAGEMULTISAMPLE)                                          \
    X(GetRenderbufferParameteriv, GETRENDERBUFFERPARAMETERIV)                                                  \
    X(CreateShader, CREATESHADER)                                                                              \
    X(ShaderSource, SHADERSOURCE)                                                                              \
    X(CompileShader, COMPILESHADER)                                                                            \
    X(GetShaderiv, GETSHADERIV)                                                                                \
    X(GetShaderInfoLog, GETSHADERINFOLOG)                                                                      \
    X(DeleteShader, DELETESHADER)                                                                              \
    X(CreateProgram, CREATEPROGRAM)                                                                            \
    X(AttachShader, ATTACHSHADER)                                                                              \
    X(LinkProgram, LINKPROGRAM)                                                                                \
    X(GetProgramiv, GETPROGRAMIV)                                                                              \
    X(GetProgramInfoLog, GETPROGRAMINFOLOG)                                                                    \
    X(DeleteProgram, DELETEPROGRAM)                                                                            \
    X(UseProgram, USEPROGRAM)                                                                                  \
    X(GetUniformLocation, GETUNIFORMLOCATION)                                                                  \
    X(GetActiveUniform, GETACTIVEUNIFORM)                                                                      \
    X(Uniform1i, UNIFORM1I)                                                                                    \
    X(Uniform2i, UNIFORM2I)                                                                                    \
    X(Uniform2f, UNIFORM2F)                                                                                    \
    X(Uniform4fv, UNIFORM4FV)                                                                                  \
    X(GenVertexArrays, GENVERTEXARRAYS)                                                                        \
    X(DeleteVertexArrays, DELETEVERTEXARRAYS)                                                                  \
    X(BindVertexArray, BINDVERTEXARRAY)                                                                        \
    X(GenBuffers, GENBUFFERS)                                                                                  \
    X(DeleteBuffers, DELETEBUFFERS)                                                                            \
    X(BindBuffer, BINDBUFFER)                                                                                  \
    X(BufferData, BUFFERDATA)                                                                                  \
    X(VertexAttribPointer, VERTEXATTRIBPOINTER)                                                                \
    X(EnableVertexAttribArray, ENABLEVERTEXATTRIBARRAY)                                                        \
    X(DisableVertexAttribArray, DISABLEVERTEXATTRIBARRAY)                                                      \
    X(DrawArrays, DRAWARRAYS)                                                                                  \
    X(GenQueries, GENQUERIES)                                                                                  \
    X(DeleteQueries, DELETEQUERIES)                                                                            \
    X(QueryCounter, QUERYCOUNTER)                                                                              \
    X(GetQueryObjectiv, GETQUERYOBJECTIV)                                                                      \
    X(GetQueryObjectui64v, GETQUERYOBJECTUI64V)                                                                \
    X(GenSamplers, GENSAMPLERS)                                                                                \
    X(DeleteSamplers, DELETESAMPLERS)                                                                          \
    X(BindSampler, BINDSAMPLER)                                                                                \
    X(SamplerParameteri, SAMPLERPARAMETERI)                                                                    \
    X(GenTextures, GENTEXTURES)                                                                                \
    X(DeleteTextures, DELETETEXTURES)                                                                          \
    X(BindTexture, BINDTEXTURE)                                                                                \
    X(ActiveTexture, ACTIVETEXTURE)                                                                            \
    X(TexParameteri, TEXPARAMETERI)                                                                            \
    X(TexImage2D, TEXIMAGE2D)                                                                                  \
    X(TexSubImage2D, TEXSUBIMAGE2D)                                                                            \
    X(CompressedTexImage2D, COMPRESSEDTEXIMAGE2D)                                                              \
    X(GetTexImage, GETTEXIMAGE)                                                                                \
    X(FramebufferTexture2D, FRAMEBUFFERTEXTURE2D)                                                              \
    X(BufferSubData, BUFFERSUBDATA)                                                                            \
    X(DrawElementsBaseVertex, DRAWELEMENTSBASEVERTEX)

// The table holds nothing but the pointers, so it owns no GL objects and needs no cleanup. Members
// drop the "gl" prefix, which Load puts back when it builds the lookup name. Load can succeed only
// when the lookup returned a non-null pointer for each entry, so one absent function makes it
// return false even if the caller would not have used it. After a false result the table is partly
// filled: found functions are set and absent ones are null, and calling through a null member is
// undefined behaviour. Calling Load again overwrites the pointers and clears the missing name
// first.
struct PlatformGLFunctions
{
// Each entry needs its name twice because the preprocessor can paste and quote tokens but cannot
// change their case. X(Clear, CLEAR) becomes "PFNGLCLEARPROC Clear = nullptr;", where the type
// comes from glcorearb.h and carries the right signature and calling convention. If the upper-case
// half matches no such type, the build fails here. A wrong first half can still compile if it is
// used consistently, and then shows up only when Load asks for that name. The macro supplies its
// own semicolon, so list entries have none.
#define KY_GL_DECLARE(name, upper) PFNGL##upper##PROC name = nullptr;
    // Expands to one member per entry, in list order. The same order decides which name Load
    // reports when several functions are absent: if both glClear and glDrawArrays were missing, it
    // would report "glClear", which stands earlier in the list. An entry listed twice would
    // declare the same member twice and not compile. Except for the last one, list lines end in a
    // backslash, so an entry appended at the end needs a backslash added to the line before it;
    // otherwise the macro would stop there and the new line would be read as ordinary code.
    KY_GL_FUNCTIONS(KY_GL_DECLARE)
#undef KY_GL_DECLARE

    // Looks every function up; false (with the first missing name) when one is
    // not there.
    bool Load(void* (*lookup)(const char* name), std::string& missing);
};
