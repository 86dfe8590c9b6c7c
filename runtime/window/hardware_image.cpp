// Textures and batched textured rectangles. GL state (bound texture, filters, wrap, blending,
// depth test, culling) is cached, so a redraw of the same picture sets nothing twice; any change
// first flushes the queued rectangles, which were meant for the old state.
// Not handled: render targets other than the window.
#include "runtime/window/hardware_image.h"

#include "runtime/base/errors.h"
#include "runtime/display/presentation.h"
#include "runtime/display/texture_padding.h"
#include "runtime/window/detail/gl_state.h"

#include <GL/glew.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include <utility>
#include <vector>

// Pictures become OpenGL textures in a table of slots, and callers hold only a handle. Drawing a
// picture sends nothing to the window at once: it sets the state the picture needs and appends two
// triangles to the arrays in gl_state, which flush_quads hands over in one draw call. So
// begin_2d_drawing must have run before the first flush, since it switches those arrays on and
// sets window pixel coordinates, and a caller must flush after its last rectangle.
GlState gl_state;

namespace {

// Handle 1 is slot 0, so 0 can stand for no image. A freed slot gives null as well. The pointer
// goes into the vector and does not survive a create_hardware_image that makes the table grow.
HardwareImage* find_image(int handle)
{
    if (handle < 1 || handle > static_cast<int>(gl_state.hardware_images.size())) return nullptr;
    HardwareImage& image = gl_state.hardware_images[static_cast<size_t>(handle - 1)];
    return image.in_use ? &image : nullptr;
}

void clear_gl_errors()
{
    // The flag can hold several errors at once; a bounded loop keeps a broken context from
    // spinning forever.
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }
}

// Fills the texture now bound. Success is read from the GL error flag, so callers clear old errors
// first; a leftover one would pass for a failed upload.
bool upload(int width, int height, const void* pixels)
{
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
    return glGetError() == GL_NO_ERROR;
}

// Old drivers refuse textures whose sides are not powers of two.
bool upload_padded(HardwareImage& image, const uint32_t* pixels)
{
    const PaddedSize padded =
        pad_picture(pixels, image.width, image.height, gl_state.padding_scratch);
    clear_gl_errors();
    if (!upload(padded.width, padded.height, gl_state.padding_scratch.data())) return false;
    // Recorded only once the upload has worked. The picture keeps its own width and height;
    // texture coordinates are divided by the padded size from here on.
    image.padding_mode = PADDING_POWER_OF_TWO;
    image.texture_width = padded.width;
    image.texture_height = padded.height;
    return true;
}

void bind_texture(GLuint texture)
{
    // bound_texture counts only while texture_known is true; code that binds or deletes without
    // this function has to clear that flag.
    if (gl_state.cache.texture_known && gl_state.cache.bound_texture == texture) return;
    flush_quads();
    glBindTexture(GL_TEXTURE_2D, texture);
    gl_state.cache.texture_known = true;
    gl_state.cache.bound_texture = texture;
}

void set_capability(GLenum capability, int& cached, bool on)
{
    // An unknown state is -1, which equals neither 0 nor 1, so the first call always reaches
    // OpenGL.
    if (cached == int(on)) return;
    flush_quads();
    if (on)
        glEnable(capability);
    else
        glDisable(capability);
    cached = int(on);
}

// The parameter goes to whichever texture is bound, while cached belongs to one image: that image
// must be bound before the call, or the two part ways.
void set_texture_parameter(GLenum name, GLint& cached, GLint value)
{
    if (cached == value) return;
    flush_quads();
    glTexParameteri(GL_TEXTURE_2D, name, value);
    cached = value;
}

void push_vertex(float x, float y, float s, float t)
{
    gl_state.quad_vertices.push_back(x);
    gl_state.quad_vertices.push_back(y);
    gl_state.quad_coords.push_back(s);
    gl_state.quad_coords.push_back(t);
}

// Destination in window pixels, inclusive corners already in order.
void queue_rectangle(HardwareImage& image, int x1, int y1, int x2, int y2, int sx1, int sy1,
                     int sx2, int sy2, bool blend, bool smooth)
{
    bind_texture(image.texture);
    GLint filter = GL_NEAREST;
    if (smooth || image.padding_mode == PADDING_MIPMAPS) filter = GL_LINEAR;
    set_texture_parameter(GL_TEXTURE_MIN_FILTER, image.min_filter, filter);
    set_texture_parameter(GL_TEXTURE_MAG_FILTER, image.mag_filter, filter);
    if (image.wrap != GL_CLAMP_TO_EDGE) {
        flush_quads();
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        image.wrap = GL_CLAMP_TO_EDGE;
    }
    set_capability(GL_BLEND, gl_state.cache.blend, blend);
    // The depth_test entry stands for the alpha function too: both are set together, once, and
    // GL_ALWAYS lets pixels through whatever their alpha.
    if (gl_state.cache.depth_test != 0) {
        flush_quads();
        glDisable(GL_DEPTH_TEST);
        glAlphaFunc(GL_ALWAYS, 0.0f);
        gl_state.cache.depth_test = 0;
    }
    set_capability(GL_CULL_FACE, gl_state.cache.cull_face, false);

    // A hundredth inside each texel edge, so that nearest filtering never picks a neighbour.
    const float texture_width = float(image.texture_width);
    const float texture_height = float(image.texture_height);
    // Source corners are inclusive. Columns 0 to 7 of a texture 8 wide give 0.01 / 8 = 0.00125 and
    // 7.99 / 8 = 0.99875.
    const float left = (float(sx1) + 0.01f) / texture_width;
    const float right = (float(sx2) + 0.99f) / texture_width;
    const float top = (float(sy1) + 0.01f) / texture_height;
    const float bottom = (float(sy2) + 0.99f) / texture_height;

    // Room for twice as many rectangles plus this one, so pushes rarely reallocate.
    if (gl_state.quad_vertices.capacity() < gl_state.quad_vertices.size() + 12) {
        // A rectangle takes 12 floats in each array, 6 vertices of 2. From empty, the requested
        // capacity goes 12, 36, 84. Both arrays always have the same length, so testing one is
        // enough.
        gl_state.quad_vertices.reserve(gl_state.quad_vertices.capacity() * 2 + 12);
        gl_state.quad_coords.reserve(gl_state.quad_coords.capacity() * 2 + 12);
    }
    const float left_x = float(x1);
    // The far corner is inclusive but a vertex lies on a pixel's edge, hence the 1: x1 = 10 and x2
    // = 19 span 10 to 20, ten pixels.
    const float right_x = float(x2 + 1);
    const float top_y = float(y1);
    const float bottom_y = float(y2 + 1);
    // Two triangles that share the diagonal from top right to bottom left. Separate triangles,
    // unlike a strip, let unconnected rectangles go out in one draw call.
    push_vertex(left_x, top_y, left, top);
    push_vertex(right_x, top_y, right, top);
    push_vertex(left_x, bottom_y, left, bottom);
    push_vertex(left_x, bottom_y, left, bottom);
    push_vertex(right_x, top_y, right, top);
    push_vertex(right_x, bottom_y, right, bottom);
}

// Puts the corners of both rectangles in order, swapping source corners with their partners.
void order_corners(int& d1, int& d2, int& s1, int& s2)
{
    // Swapping the source along with the destination keeps mirroring: destination 9 to 0 with
    // source 0 to 9 becomes destination 0 to 9 with source 9 to 0.
    if (d1 > d2) {
        std::swap(d1, d2);
        std::swap(s1, s2);
    }
}

}  // namespace

// Takes the lowest free slot, so the handle of a freed image can come back for a new one; holders
// must forget a handle once it is freed.
int create_hardware_image(int width, int height, const uint32_t* pixels)
{
    size_t index = 0;
    while (index < gl_state.hardware_images.size() && gl_state.hardware_images[index].in_use)
        ++index;
    if (index == gl_state.hardware_images.size()) gl_state.hardware_images.emplace_back();
    HardwareImage& image = gl_state.hardware_images[index];
    image = HardwareImage{};
    image.in_use = true;
    image.width = width;
    image.height = height;
    image.texture_width = width;
    image.texture_height = height;

    glGenTextures(1, &image.texture);
    glBindTexture(GL_TEXTURE_2D, image.texture);
    clear_gl_errors();
    // Three attempts, each made only when the one before failed: the picture as it is, a padded
    // copy, then GLU's mipmap builder, which can rescale the picture to a size the driver accepts.
    if (!upload(width, height, pixels) && !upload_padded(image, pixels)) {
        image.padding_mode = PADDING_MIPMAPS;
        image.texture_width = width;
        image.texture_height = height;
        const GLint result = gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA, width, height, GL_BGRA,
                                               GL_UNSIGNED_BYTE, pixels);
        if (result != 0) {
            show_alert("gluBuild2DMipmaps failed");
            show_alert_number(result);
        }
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    // The binds above went past the cache. Left as known, it could make bind_texture skip a bind
    // that is needed, and drawing would use texture 0.
    gl_state.cache.texture_known = false;
    return static_cast<int>(index) + 1;
}

// Replaces the pixels in place, without new texture storage. False for an unknown handle, another
// size, a padded or mipmapped texture, or a GL error; the caller then has to get the picture
// across another way.
bool update_hardware_image(int handle, int width, int height, const uint32_t* pixels)
{
    HardwareImage* image = find_image(handle);
    if (image == nullptr || image->width != width || image->height != height ||
        image->padding_mode != PADDING_NONE)
        return false;
    bind_texture(image->texture);
    clear_gl_errors();
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
    return glGetError() == GL_NO_ERROR;
}

bool update_hardware_image_area(int handle, int width, int height, const uint32_t* pixels, int x1,
                                int y1, int x2, int y2)
{
    HardwareImage* image = find_image(handle);
    if (image == nullptr || image->width != width || image->height != height ||
        image->padding_mode != PADDING_NONE || x1 < 0 || y1 < 0 || x2 >= width || y2 >= height ||
        x1 > x2 || y1 > y2)
        return false;
    bind_texture(image->texture);
    clear_gl_errors();
    // The rows of the rectangle are read out of the whole picture in place.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, width);
    // With a picture 10 wide, x1 = 2 and y1 = 1, reading starts at pixel 1 * 10 + 2 = 12 and moves
    // on 10 pixels per row.
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, x1);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, y1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, x1, y1, x2 - x1 + 1, y2 - y1 + 1, GL_BGRA, GL_UNSIGNED_BYTE,
                    pixels);
    const bool updated = glGetError() == GL_NO_ERROR;
    // These settings are global to the context. Left in place, they would make the next full
    // upload read its rows from the wrong offsets; a row length of 0 means the width of the upload
    // itself.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    return updated;
}

void free_hardware_image(int handle)
{
    HardwareImage* image = find_image(handle);
    if (image == nullptr) {
        show_alert("free_hardware_img: image does not exist");
        return;
    }
    // Queued rectangles may still use this texture, so they are drawn before it goes.
    flush_quads();
    // Deleting the bound texture makes OpenGL bind 0, and its name may be given out again, so the
    // cache must not go on naming it.
    if (gl_state.cache.texture_known && gl_state.cache.bound_texture == image->texture)
        gl_state.cache.texture_known = false;
    glDeleteTextures(1, &image->texture);
    *image = HardwareImage{};
}

bool hardware_image_exists(int handle) { return find_image(handle) != nullptr; }

// The destination is in frame pixels, which the current mapping turns into window pixels; the
// source is in picture pixels. Corners are ordered before the mapping, and an unknown handle draws
// nothing.
void draw_hardware_image(int dx1, int dy1, int dx2, int dy2, int handle, int sx1, int sy1, int sx2,
                         int sy2, bool blend, bool smooth)
{
    order_corners(dx1, dx2, sx1, sx2);
    order_corners(dy1, dy2, sy1, sy2);
    const WindowRectangle window =
        map_frame_rectangle(display_state.presentation.mapping, dx1, dy1, dx2, dy2);
    HardwareImage* image = find_image(handle);
    if (image == nullptr) return;
    queue_rectangle(*image, window.x1, window.y1, window.x2, window.y2, sx1, sy1, sx2, sy2, blend,
                    smooth);
}

void draw_hardware_image_in_window(int x1, int y1, int x2, int y2, int handle, int sx1, int sy1,
                                   int sx2, int sy2, bool blend, bool smooth)
{
    order_corners(x1, x2, sx1, sx2);
    order_corners(y1, y2, sy1, sy2);
    HardwareImage* image = find_image(handle);
    if (image == nullptr) return;
    queue_rectangle(*image, x1, y1, x2, y2, sx1, sy1, sx2, sy2, blend, smooth);
}

void flush_quads()
{
    if (gl_state.quad_vertices.empty()) return;
    glVertexPointer(2, GL_FLOAT, 0, gl_state.quad_vertices.data());
    glTexCoordPointer(2, GL_FLOAT, 0, gl_state.quad_coords.data());
    // The arrays are read during this call, so they can be cleared right after it; clearing keeps
    // their capacity for the next batch.
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(gl_state.quad_vertices.size() / 2));
    gl_state.quad_vertices.clear();
    gl_state.quad_coords.clear();
}

void begin_2d_drawing(int window_width, int window_height)
{
    // The rest runs only when the window size changes, so the fixed states set below are not
    // renewed on every frame.
    if (gl_state.cache.projection_width == window_width &&
        gl_state.cache.projection_height == window_height)
        return;
    flush_quads();
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glDisable(GL_COLOR_MATERIAL);
    glDisable(GL_LIGHTING);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Blending was enabled directly, so the cache has to be told.
    gl_state.cache.blend = 1;
    glEnable(GL_TEXTURE_2D);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glCullFace(GL_BACK);

    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0.0, window_width, 0.0, window_height, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Turns the y axis over so that row 0 is at the top. The translation applies first: in a
    // window 480 high, y = 0 becomes -480 and then 480, the upper edge of the projection.
    glScalef(1.0f, -1.0f, 1.0f);
    glTranslatef(0.0f, float(-window_height), 0.0f);
    glViewport(0, 0, window_width, window_height);
    gl_state.cache.projection_width = window_width;
    gl_state.cache.projection_height = window_height;
}

void draw_letterbox_bars(int window_width, int window_height)
{
    const ScreenMapping& mapping = display_state.presentation.mapping;
    if (mapping.letterbox == LETTERBOX_NONE) return;
    if (!hardware_image_exists(gl_state.bar_texture)) {
        // Alpha is 0 here too, so the bars must be drawn with blending off; blended, they would
        // leave what is beneath them unchanged.
        const uint32_t black = 0;
        gl_state.bar_texture = create_hardware_image(1, 1, &black);
    }
    const auto bar = [](int x1, int y1, int x2, int y2) {
        // A frame that touches the window's edge leaves an empty bar, such as 0 to -1. Without
        // this test order_corners would swap the ends and the bar would cover column 0 of the
        // frame.
        if (x1 <= x2 && y1 <= y2)
            draw_hardware_image_in_window(x1, y1, x2, y2, gl_state.bar_texture, 0, 0, 0, 0, false,
                                          false);
    };
    if (mapping.letterbox == LETTERBOX_LEFT_RIGHT) {
        bar(0, 0, mapping.x1 - 1, window_height - 1);
        bar(mapping.x2 + 1, 0, window_width - 1, window_height - 1);
    } else {
        bar(0, 0, window_width - 1, mapping.y1 - 1);
        bar(0, mapping.y2 + 1, window_width - 1, window_height - 1);
    }
    flush_quads();
}

// Corners are inclusive window pixels. With a height of 480, rows 10 to 19 become a scissor box
// that starts at 460 and is 10 high. The flush comes first so that rectangles already queued keep
// the earlier limit.
void limit_drawing_to(int x1, int y1, int x2, int y2, int window_height)
{
    flush_quads();
    if (gl_state.cache.scissor != 1) {
        glEnable(GL_SCISSOR_TEST);
        gl_state.cache.scissor = 1;
    }
    // OpenGL counts window rows from the bottom.
    glScissor(x1, window_height - 1 - y2, x2 - x1 + 1, y2 - y1 + 1);
}

void draw_everywhere()
{
    if (gl_state.cache.scissor == 0) return;
    // Rectangles queued under the limit must be drawn while it still holds, or they would spill
    // over it.
    flush_quads();
    glDisable(GL_SCISSOR_TEST);
    gl_state.cache.scissor = 0;
}
