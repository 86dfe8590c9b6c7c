// Text output and cursor positioning with arbitrary bytes, positions and text regions, on
// text pages, graphics pages and off-screen images: no write outside the image
// (AddressSanitizer), the cursor and the text view stay inside the page, and a refused call,
// or any call while an error is pending, changes nothing.
#include "fuzz_common.h"

#include "runtime/text/detail/text_state.h"
#include "runtime/text/locate.h"
#include "runtime/text/print.h"

namespace {

// Rows and columns near the edges of every page size come often; any number now and then.
int32_t position(FuzzedDataProvider& in)
{
    if (in.ConsumeBool()) return in.ConsumeIntegralInRange<int32_t>(-2, 82);
    return in.ConsumeIntegral<int32_t>();
}

ByteString some_bytes(FuzzedDataProvider& in)
{
    const size_t length = in.ConsumeIntegralInRange<size_t>(0, 300);
    const std::string bytes = in.ConsumeBytesAsString(length);
    return ByteString(bytes);
}

void one_call(FuzzedDataProvider& in)
{
    switch (in.ConsumeIntegralInRange<int>(0, 6)) {
    case 0:
    case 1: {
        const int end_line = in.ConsumeIntegralInRange<int>(0, 1);
        fuzz_last_call = "print_text";
        print_text(some_bytes(in), end_line);
        break;
    }
    case 2: {
        const int32_t row = position(in), column = position(in);
        const int32_t visible = in.ConsumeIntegralInRange<int32_t>(-1, 2);
        const int32_t first = position(in), last = position(in);
        fuzz_last_call = "locate_cursor";
        locate_cursor(row, column, visible, first, last, in.ConsumeIntegral<uint8_t>() & 31);
        break;
    }
    case 3: {
        const int32_t first = position(in), last = position(in);
        fuzz_last_call = "set_text_region";
        set_text_region(first, last, in.ConsumeIntegralInRange<int32_t>(0, 1));
        break;
    }
    case 4:
        // Like the script, only while no error is pending: fit_text does not look.
        if (error_pending()) break;
        fuzz_last_call = "fit_text";
        fit_text(some_bytes(in));
        break;
    case 5:
        fuzz_last_call = "show_control_bytes";
        text_state.output.show_control_bytes = in.ConsumeBool();
        break;
    default:
        fuzz_pending_error();
        break;
    }
}

}  // namespace

FuzzCounter calls("text calls");

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    text_state.output = TextOutputSwitches{};
    return fuzz_call_run(data, size, calls, one_call);
}
