#pragma once
#include <cstdint>

// The machine's booleans are 16-bit integers with true = -1; several callers compare with -1.
using vbool = int16_t;
constexpr vbool VB_TRUE = -1;
constexpr vbool VB_FALSE = 0;
inline constexpr vbool vb(bool b) { return b ? VB_TRUE : VB_FALSE; }

// Standard message-box answer codes.
enum MsgAnswer : int { MB_OK = 1, MB_CANCEL = 2, MB_ABORT = 3, MB_RETRY = 4, MB_IGNORE = 5, MB_YES = 6, MB_NO = 7 };
