#pragma once
// Windows as the engine sees them: an opaque type that only passes through. The UI layer
// (platform/ui) defines CWnd as the base of every window of the program; code without Qt holds
// and forwards CWnd pointers and never looks inside.
class CWnd;
