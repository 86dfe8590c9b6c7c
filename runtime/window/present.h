// runtime/window/present.h
// The window's display callback: shows the newest frame of the ring as a texture, keeps the
// window the size of the frame and carries out full-screen requests. WindowThread only (it
// owns the OpenGL context); registered by start-up with glutDisplayFunc.
#pragma once

void present_frame();
