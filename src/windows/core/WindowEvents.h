#pragma once

class Pump;

// The pump's hold on the window system: the events that have come are processed between the
// machine's steps, and a wait for nothing but time sleeps until the machine's next deadline or
// until a window event (a click, a repaint, a signal's note) comes, whichever is first.
void install_window_events(Pump& pump);
