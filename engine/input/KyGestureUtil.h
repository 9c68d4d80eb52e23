#pragma once

#include <cstdint>

class KyGestureRecognizer;

// The game's gesture recognisers and the callbacks that turn what they
// recognise into input events for the dispatcher.
namespace KyGestureUtil
{
// Registers, in this order: left click, left single tap, right click, left
// double tap, long press, pointer move.
void RegisterRecognizers();
// A window mouse message, when the gesture manager exists.
void ProcessMouseMessage(uint32_t message, uint32_t keyState, float x, float y);

void OnTap(KyGestureRecognizer* recognizer);
void OnRightClick(KyGestureRecognizer* recognizer);
void OnDoubleTap(KyGestureRecognizer* recognizer);
void OnLongPress(KyGestureRecognizer* recognizer);
void OnMove(KyGestureRecognizer* recognizer);
}  // namespace KyGestureUtil
