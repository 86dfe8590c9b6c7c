// bench/floors/picture_texture.h -- the one picture of the OpenGL floor programs: a 640 x 480
// texture of 0xAARRGGBB pixels drawn over the whole window, the way the program presents its
// frames. Shared so that every floor does the same drawing work, and a change to it changes
// them all. Call from the thread that owns the OpenGL context.
#pragma once

#include <GL/gl.h>

#include <cstdint>

constexpr int PICTURE_WIDTH = 640;
constexpr int PICTURE_HEIGHT = 480;

// Creates the picture's texture from pixels (PICTURE_WIDTH x PICTURE_HEIGHT, row-major, top
// row first), binds it and turns texturing on. Nearest filtering: a stretched picture keeps
// hard pixel edges, as the program's does.
inline GLuint create_picture_texture(const uint32_t* pixels)
{
    glEnable(GL_TEXTURE_2D);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, PICTURE_WIDTH, PICTURE_HEIGHT, 0, GL_BGRA,
                 GL_UNSIGNED_BYTE, pixels);
    return texture;
}

// Uploads the whole picture into the bound texture.
inline void upload_whole_picture(const uint32_t* pixels)
{
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, PICTURE_WIDTH, PICTURE_HEIGHT, GL_BGRA,
                    GL_UNSIGNED_BYTE, pixels);
}

// The bound texture over the whole viewport. The texture's first row is the picture's top, so
// the texture coordinates run downwards while the vertices run upwards.
inline void draw_picture_quad()
{
    glBegin(GL_QUADS);
    glTexCoord2f(0, 1);
    glVertex2f(-1, -1);
    glTexCoord2f(1, 1);
    glVertex2f(1, -1);
    glTexCoord2f(1, 0);
    glVertex2f(1, 1);
    glTexCoord2f(0, 0);
    glVertex2f(-1, 1);
    glEnd();
}

// A floor's whole drawing: the picture uploaded whole when it changed since the last drawing,
// then drawn over the cleared window. The caller swaps the buffers.
inline void draw_picture(const uint32_t* pixels, bool& changed)
{
    if (changed) {
        changed = false;
        upload_whole_picture(pixels);
    }
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    draw_picture_quad();
}
