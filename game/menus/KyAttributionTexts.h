#pragma once

#include <cstdint>

// The notices of the libraries and fonts this program is built with, as the
// credits (the short middleware notice) and the attributions page (the five
// texts) show them. A title stands between the screen font's colour codes
// ("^c1" heading, "^c2" library name, "^c0" back to the normal colour); lines
// end with a line feed.
namespace KyAttributionTexts
{
inline constexpr const char* kMiddlewareNotice =
    "^c1middleware^c0\n"
    "Uses SDL2, FFmpeg, Ogg Vorbis, Box2D,\n"
    "TinyXML-2, cJSON, libcurl, OpenSSL,\n"
    "zlib, xxHash, hidapi, libpng and libjpeg-turbo.\n"
    "See Attributions for their notices.\n";

inline constexpr int32_t kTextCount = 5;

inline constexpr const char* kTexts[kTextCount] = {
    // 0: the heading and the media libraries; the video logo plays under it.
    "^c1Vykb uses the following software^c0\n"
    "\n"
    "^c2Simple DirectMedia Layer (SDL2)^c0\n"
    "Copyright (C) 1997-2023 Sam Lantinga.\n"
    "Provided under the zlib licence.\n"
    "\n"
    "^c2FFmpeg (libavformat, libavcodec, libswscale, libswresample, libavutil)^c0\n"
    "Copyright the FFmpeg developers.\n"
    "Licensed under the GNU Lesser General Public License, version 2.1 or later;\n"
    "the libraries are linked dynamically and may be replaced.\n"
    "\n"
    "^c2Ogg and Vorbis^c0\n"
    "Copyright (c) 2002-2020 Xiph.Org Foundation. BSD-style licence.\n"
    "\n"
    "^c2libpng, libjpeg-turbo^c0\n"
    "libpng: Copyright (c) 1995-2022 the PNG Reference Library Authors (libpng licence).\n"
    "This software is based in part on the work of the Independent JPEG Group.\n",
    // 1: the web and data libraries.
    "^c2cJSON^c0\n"
    "Copyright (c) 2009-2017 Dave Gamble and cJSON contributors.\n"
    "Permission is hereby granted, free of charge, to any person obtaining a copy\n"
    "of this software, to deal in the Software without restriction (MIT licence).\n"
    "\n"
    "^c2libcurl^c0\n"
    "Copyright (c) 1996-2023 Daniel Stenberg and many contributors (curl licence).\n"
    "\n"
    "^c2OpenSSL^c0\n"
    "Copyright (c) 1998-2023 The OpenSSL Project Authors.\n"
    "Licensed under the Apache License 2.0.\n",
    // 2: files, compression and devices.
    "^c2TinyXML-2^c0\n"
    "Original code by Lee Thomason. Provided under the zlib licence.\n"
    "\n"
    "^c2zlib^c0\n"
    "Copyright (C) 1995-2022 Jean-loup Gailly and Mark Adler.\n"
    "\n"
    "^c2hidapi^c0\n"
    "Copyright (c) 2010 Alan Ott, Signal 11 Software. Used under its BSD-style licence.\n"
    "\n"
    "^c2DejaVu fonts, WenQuanYi Micro Hei^c0\n"
    "DejaVu: Bitstream Vera derived fonts (free licence).\n"
    "WenQuanYi Micro Hei: Apache License 2.0.\n",
    // 3: physics.
    "^c2Box2D^c0\n"
    "Copyright (c) 2019 Erin Catto.\n"
    "Permission is hereby granted, free of charge, to any person obtaining a copy\n"
    "of this software and associated documentation files, to deal in the Software\n"
    "without restriction (MIT licence).\n",
    // 4: hashing.
    "^c2xxHash^c0\n"
    "Copyright (c) 2012-2021 Yann Collet. All rights reserved.\n"
    "BSD 2-Clause License: redistribution and use in source and binary forms,\n"
    "with or without modification, are permitted provided that the copyright\n"
    "notice, this list of conditions and the disclaimer are retained.\n",
};
}  // namespace KyAttributionTexts
