// runtime/window/present.h
// The window's display callback: shows the newest frame of the ring as a texture, keeps the
// window the size of the frame and carries out full-screen requests. WindowThread only (it
// owns the OpenGL context); registered by start-up with glutDisplayFunc.
#pragma once

void present_frame();

// Whether a drawing since the last call asked the toolkit for a resize or full screen, which
// it does on its next pass: the event loop makes that pass before it sleeps.
bool take_toolkit_work();
