// runtime/window/detail/gl_state.h
// The presentation's OpenGL objects and caches, in one record: the textures ("hardware
// images") with what was last set on each, the GL state last set, the rectangles queued for
// one draw call, the screen and bar textures. WindowThread only, which owns the OpenGL
// context; only present.cpp and hardware_image.cpp include this.
#pragma once

#include <GL/glew.h>

#include <cstdint>
#include <vector>

struct _XDisplay;

constexpr int PADDING_NONE = 0;
constexpr int PADDING_POWER_OF_TWO = 1;
constexpr int PADDING_MIPMAPS = 2;

struct HardwareImage {
    bool in_use = false;
    int width = 0;  // pixels of the picture
    int height = 0;
    GLuint texture = 0;
    int padding_mode = PADDING_NONE;
    int texture_width = 0;  // size of the uploaded texture
    int texture_height = 0;
    GLint min_filter = -1;  // last values set on the texture; -1 unknown
    GLint mag_filter = -1;
    GLint wrap = -1;
};

// GL state as last set, so that a redraw of the same picture sets nothing twice.
struct GlCache {
    bool texture_known = false;
    GLuint bound_texture = 0;
    int blend = -1;  // -1 unknown, 0 off, 1 on
    int depth_test = -1;
    int cull_face = -1;
    int scissor = -1;
    // The window size the 2D projection and viewport were set up for; -1: none yet.
    int projection_width = -1;
    int projection_height = -1;
};

struct GlState {
    std::vector<HardwareImage> hardware_images;  // handle = index + 1
    std::vector<uint32_t> padding_scratch;       // shared by every padded upload; kept
    GlCache cache;
    std::vector<GLfloat> quad_vertices;  // x, y per vertex, window pixels
    std::vector<GLfloat> quad_coords;    // s, t per vertex
    int bar_texture = 0;                 // 1x1 black, for the letterbox bars
    int screen_texture = 0;              // hardware image of the frame now shown; 0 none
    // present_frame is running: an alert box or a toolkit call could bring it back before it
    // is done, and the inner call then returns at once.
    bool presenting = false;
    // glXCopySubBufferMESA, which shows an area of the back buffer alone; null when the driver
    // lacks it. Looked up at the first drawing, when the context is current.
    void (*copy_sub_buffer)(_XDisplay* display, unsigned long drawable, int x, int y, int width,
                            int height) = nullptr;
    bool extensions_known = false;
};

extern GlState gl_state;  // defined once, in hardware_image.cpp
