// The drawing operations with arbitrary floats and passed flags, on every kind of page and on
// off-screen images of any size: no write outside the image (AddressSanitizer), no undefined
// arithmetic (UndefinedBehaviorSanitizer), the page's state stays sound, and a refused call,
// or any call while an error is pending, changes nothing.
#include "fuzz_common.h"

#include "runtime/screen/screen.h"

namespace {

void one_call(FuzzedDataProvider& in)
{
    const uint32_t colour = in.ConsumeBool() ? in.ConsumeIntegralInRange<uint32_t>(0, 16)
                                             : in.ConsumeIntegral<uint32_t>();
    const uint32_t passed = in.ConsumeIntegral<uint8_t>();
    switch (in.ConsumeIntegralInRange<int>(0, 6)) {
    case 0: {
        const float x1 = fuzz_float(in), y1 = fuzz_float(in), x2 = fuzz_float(in);
        fuzz_last_call = "set_world_window";
        set_world_window(x1, y1, x2, fuzz_float(in), passed & 3);
        break;
    }
    case 1: {
        const float x = fuzz_float(in);
        fuzz_last_call = "set_pixel";
        set_pixel(x, fuzz_float(in), colour, passed & 3);
        break;
    }
    case 2: {
        const float x1 = fuzz_float(in), y1 = fuzz_float(in), x2 = fuzz_float(in);
        const float y2 = fuzz_float(in);
        const int32_t kind = in.ConsumeIntegralInRange<int32_t>(-1, 3);
        fuzz_last_call = "draw_line";
        draw_line(x1, y1, x2, y2, colour, kind, in.ConsumeIntegral<uint32_t>(), passed & 31);
        break;
    }
    case 3: {
        const double x = fuzz_double(in), y = fuzz_double(in), radius = fuzz_double(in);
        const double start = fuzz_double(in), end = fuzz_double(in);
        fuzz_last_call = "draw_circle";
        draw_circle(x, y, radius, colour, start, end, fuzz_double(in), passed & 31);
        break;
    }
    case 4:
        fuzz_last_call = "clear_screen";
        clear_screen(in.ConsumeIntegralInRange<int32_t>(-2, 3), colour, passed & 3);
        break;
    case 5: {
        const int32_t foreground = in.ConsumeIntegralInRange<int32_t>(-2, 300);
        fuzz_last_call = "set_color";
        set_color(foreground, in.ConsumeIntegralInRange<int32_t>(-2, 300), 0, passed & 3);
        break;
    }
    default:
        fuzz_pending_error();
        break;
    }
}

}  // namespace

FuzzCounter calls("drawing calls");

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzz_call_run(data, size, calls, one_call);
}
