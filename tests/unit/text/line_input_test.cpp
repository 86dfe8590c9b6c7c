/*
 * Runs read_input as a whole on the simulated platform and checks the variables, the accepted line
 * and the screen it leaves behind. The keys come from a KeyFeeder hooked into the platform's sleep
 * call, so the editor's own 10 ms waits bring in the next key and no second thread is needed. A
 * script is therefore queued before read_input is called, which returns after Enter or a request
 * to end. Tests that compare several runs restart the fixture in between.
 */
#include "key_feeder.h"
#include "runtime/base/display_flags.h"
#include "runtime/platform/simulated_platform.h"
#include "runtime/text/detail/line_editor.h"
#include "runtime/text/detail/text_state.h"
#include "runtime/text/line_input.h"
#include "runtime/text/print.h"
#include "text_fixture.h"

#include <algorithm>
#include <cstring>
#include <string>

class ReadInput : public TextScreenTest {
  protected:
    // Starts with text, so a variable that was never assigned can be told from one that was set to
    // the empty string.
    ByteString answer{"old"};
    KeyFeeder feeder;

    // The feeder is cleared before it is installed. A leftover idle_polls above 0 would keep the
    // next script from getting its Enter. The sleep hook keeps the address of this feeder, so the
    // object has to outlive every read.
    void SetUp() override
    {
        TextScreenTest::SetUp();
        feeder = KeyFeeder{};
        feeder.install();
    }
    // A fresh start inside a table-driven test.
    void restart()
    {
        reset_simulated_platform();
        reset_control_flags();
        reset_display_flags();
        // Comes last because it puts the feeder's hook into the platform that was just reset. The
        // variable answer is left alone and still holds the previous case's result.
        SetUp();
    }
    // The script's call: the prompt, then one variable-length string with the line end.
    void prompt_and_read(int end_line = 1)
    {
        place(1, 10);
        print_text("? ", 0);
        const InputTarget target{INPUT_STRING, &answer, 0};
        read_input(&target, 1, end_line);
    }
};

TEST_F(ReadInput, TypedLineIsAssignedAndTheCursorGoesToTheNextRow)
{
    feeder.type("abc");
    prompt_and_read();
    EXPECT_EQ(answer.str(), "abc");
    EXPECT_EQ(row_text(10).substr(0, 6), "? abc ");
    EXPECT_EQ(page().text.cursor_row, 11);
    EXPECT_EQ(page().text.cursor_column, 1);
    EXPECT_FALSE(error_pending());
}

// With no script the feeder finds its queue empty at the first poll and types Enter right there.
TEST_F(ReadInput, EnterAloneAssignsTheEmptyString)
{
    prompt_and_read();
    EXPECT_EQ(answer.str(), "");
    EXPECT_EQ(page().text.cursor_row, 11);
    EXPECT_EQ(page().text.cursor_column, 1);
}

TEST_F(ReadInput, WithoutLineEndTheCursorStaysAfterTheLine)
{
    feeder.type("xy");
    prompt_and_read(0);
    EXPECT_EQ(page().text.cursor_row, 10);
    EXPECT_EQ(page().text.cursor_column, 5);
}

TEST_F(ReadInput, EditingCasesForTheScriptsStringVariable)
{
    struct Case {
        const char* name;
        std::vector<KeyCode> keys;
        std::string assigned;
        std::string shown;  // the accepted line as the screen shows it
    };
    // A refused key leaves no trace in the line or on the screen. With one variable the comma
    // after ab would open a second field, so it is taken back and c gives abc. Quotes stay on the
    // screen but not in the variable. Tab counts from the start of the line and not from the
    // screen column: after abc it adds 5 spaces, and at the start 8, despite the two columns of
    // the prompt.
    const Case cases[] = {
        {"comma is taken back", {'a', 'b', ',', 'c'}, "abc", "abc"},
        {"quoted comma", {'"', 'a', ',', 'b', '"'}, "a,b", "\"a,b\""},
        {"byte after the closing quote", {'"', 'a', ',', 'b', '"', 'x'}, "a,b", "\"a,b\""},
        {"backspace", {'a', 'b', 8, 'c'}, "ac", "ac"},
        {"backspace on an empty line", {8, 8, 'a'}, "a", "a"},
        {"tab after three", {'a', 'b', 'c', 9, 'd'}, "abc     d", "abc     d"},
        {"tab at the start", {9, 'd'}, "        d", "        d"},
        {"arrows and ignored bytes", {'a', KEY_UP, KEY_LEFT, 10, 11, 12, 28, 'b'}, "ab", "ab"},
        {"bell is not added", {'a', 7, 'b'}, "ab", "ab"},
        {"high and escape bytes", {0x84, 27, 0xE1}, "\x84\x1B\xE1", "\x84\x1B\xE1"},
    };
    for (const Case& c : cases) {
        restart();
        for (const KeyCode key : c.keys)
            feeder.press(key);
        prompt_and_read(0);
        EXPECT_EQ(answer.str(), c.assigned) << c.name;
        // The screen shows exactly the prompt and the accepted line.
        EXPECT_EQ(row_text(10).substr(0, c.shown.size() + 3), "? " + c.shown + " ") << c.name;
        EXPECT_EQ(page().text.cursor_column, 3 + static_cast<int>(c.shown.size())) << c.name;
    }
}

TEST_F(ReadInput, TheBellWaitsAQuarterSecond)
{
    feeder.press(7);
    prompt_and_read();
    // The feeder reacts only to 10 ms sleeps, so the bell's 250 ms wait is recorded here without
    // using up a key.
    EXPECT_EQ(std::count(simulated_platform.sleeps.begin(), simulated_platform.sleeps.end(), 250),
              1);
}

// The k's and L make 255 bytes, the most a line can hold. M and N are dropped, and Enter still
// accepts the line.
TEST_F(ReadInput, The256thCharacterIsIgnored)
{
    feeder.type(std::string(254, 'k') + "LMN");
    prompt_and_read();
    EXPECT_EQ(answer.str(), std::string(254, 'k') + "L");
    EXPECT_EQ(text_state.editor.accepted.length(), 255u);
}

TEST_F(ReadInput, BackspaceAndACharacterAtTheRightEdgeStayOnTheSameRow)
{
    // Given a line typed from column 1 up to the right edge
    feeder.type(std::string(80, 'w'));
    // The 80th character leaves the cursor at column 80 with the wrap still pending. Backspace
    // must clear that cell and not column 79, so that Z takes its place.
    feeder.press(8);
    feeder.type("Z");
    place(1, 10);
    const InputTarget target{INPUT_STRING, &answer, 0};
    read_input(&target, 1, 0);
    EXPECT_TRUE(cell_shows(80, 10, 'Z'));
    EXPECT_TRUE(cell_shows(79, 10, 'w'));
    EXPECT_EQ(row_text(11), std::string(80, ' '));
    EXPECT_EQ(page().text.cursor_row, 10);
    EXPECT_EQ(page().text.cursor_column, 80);
    EXPECT_EQ(page().text.wrap_state, WRAP_PENDING);
}

TEST_F(ReadInput, AnInvalidKeyAfterAScrollRestoresTheScreenAsItWas)
{
    // Given the prompt on the view's bottom row, an echo that scrolls, and then an invalid comma
    const std::string line = std::string(78, 'a') + "b";
    // The prompt and the 78 a's fill the 80 columns of row 29. The b needs a new row, which
    // scrolls the view and puts it at column 1 of row 29.
    place(1, 29);
    print_text("? ", 0);
    feeder.type(line + ",");
    const InputTarget target{INPUT_STRING, &answer, 0};
    read_input(&target, 1, 0);
    EXPECT_EQ(answer.str(), line);
    // Both copies are taken before restart, which sets up the screen again for the comparison.
    const std::vector<uint8_t> edited = pixels();
    const Image after = page();

    // Then the page equals the prompt and the line printed in one go
    restart();
    place(1, 29);
    print_text(ByteString("? " + line), 0);
    EXPECT_EQ(edited, pixels());
    EXPECT_TRUE(cell_shows(1, 29, 'b'));
    EXPECT_EQ(after.text.cursor_column, page().text.cursor_column);
    EXPECT_EQ(after.text.cursor_row, page().text.cursor_row);
    EXPECT_EQ(after.text.wrap_state, page().text.wrap_state);
}

TEST_F(ReadInput, TheWaitingCursorIsTheInvertedCell)
{
    place(5, 10);
    print_text("A", 0);
    place(5, 10);
    std::vector<uint8_t> before = pixels();
    bool checked = false;
    // This runs inside the editor's first wait, before a key is typed, so the cursor is on the
    // screen. Column 5, row 10 is the cell at x 32 to 39 and y 144 to 159, and inverting turns
    // colour c into 15 - c.
    feeder.on_poll = [&](int poll) {
        if (poll != 1) return;
        checked = true;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                const bool in_cell = x >= 32 && x < 40 && y >= 144 && y < 160;
                const uint8_t was = before[static_cast<size_t>(y * 640 + x)];
                ASSERT_EQ(pixel(x, y), in_cell ? 15 - was : was) << x << "," << y;
            }
    };
    const InputTarget target{INPUT_STRING, &answer, 0};
    read_input(&target, 1, 0);
    EXPECT_TRUE(checked);
    EXPECT_EQ(pixels(), before) << "the block is gone after Enter";
}

TEST_F(ReadInput, NumericVariablesTakeOnlyValidNumbers)
{
    int16_t count = 99;
    float speed = 99;
    uint8_t level = 99;
    double distance = 99;
    ByteString name("old");
    const InputTarget targets[] = {
        {16, &count, 0},
        {INPUT_FLOAT | 32, &speed, 0},
        {INPUT_UNSIGNED | 8, &level, 0},
        {INPUT_FLOAT | 64, &distance, 0},
        {INPUT_STRING, &name, 4},
    };
    // The keys x, the second point, the minus and the o are each refused, and typing goes on after
    // them. That leaves -123, 7.5, 9, 1D3 and "hell"; the closing quote still fits because it does
    // not count towards the fixed length of 4.
    feeder.type("-12x3,7.5.,-9,1D3,\"hello\"");
    place(1, 5);
    read_input(targets, 5, 1);
    EXPECT_EQ(count, -123);
    EXPECT_EQ(speed, 7.5f);
    EXPECT_EQ(level, 9) << "the minus of an unsigned field is taken back";
    EXPECT_EQ(distance, 1000.0);
    EXPECT_EQ(name.str(), "hell");
    EXPECT_EQ(text_state.editor.accepted.str(), "-123,7.5,9,1D3,\"hell\"");
}

TEST_F(ReadInput, VariablesWithoutAFieldAreClearedAndAFixedStringIsSpaces)
{
    int32_t number = 5;
    ByteString fixed("xxxx");
    const InputTarget targets[] = {
        {INPUT_STRING, &answer, 0}, {32, &number, 0}, {INPUT_STRING, &fixed, 3}};
    feeder.type("hi");
    read_input(targets, 3, 0);
    EXPECT_EQ(answer.str(), "hi");
    EXPECT_EQ(number, 0);
    EXPECT_EQ(fixed.str(), "   ");
}

TEST_F(ReadInput, WholeLineModeKeepsCommasAndQuotes)
{
    const InputTarget target{INPUT_STRING | INPUT_WHOLE_LINE, &answer, 0};
    feeder.type("a,\"b\"c");
    read_input(&target, 1, 0);
    EXPECT_EQ(answer.str(), "a,\"b\"c");
}

TEST_F(ReadInput, ReturnsWithinAPollWhenTheProgramIsAskedToEnd)
{
    feeder.enter_after_script = false;
    feeder.type("ab");
    // Polls 1 and 2 type a and b, poll 3 finds nothing, and poll 4 asks for the end. The line
    // typed so far is still assigned, but the requested line end is left out.
    feeder.on_poll = [](int poll) {
        if (poll == 4) control_flags.exit_requested = 1;
    };
    const InputTarget target{INPUT_STRING, &answer, 0};
    read_input(&target, 1, 1);
    EXPECT_EQ(feeder.polls, 4);
    EXPECT_EQ(answer.str(), "ab");
    EXPECT_EQ(page().text.cursor_column, 3) << "no line end";
}

TEST_F(ReadInput, HandsManualDisplayBackAndRestoresTheReadImageAndCursorFlag)
{
    display_flags.auto_display = AutoDisplay::OFF;
    control_flags.display_loop_started = 1;
    const ImageHandle other = new_image(8, 8, 12, IMAGE_FIRST_GIVEN);
    set_read_image(other);
    page().text.cursor_visible = 0;
    int waits = 0;
    // The feeder's hook is saved and called from the new one; otherwise no key would be typed.
    auto typing = simulated_platform.on_sleep;
    simulated_platform.on_sleep = [&](int64_t ms) {
        // Display is automatic during the editor's key waits. Handing it back goes through
        // SWITCHING_OFF with 1 ms waits until the display side answers with OFF, which this hook
        // does on the third wait.
        EXPECT_EQ(display_flags.auto_display.load(),
                  ms == 1 ? AutoDisplay::SWITCHING_OFF : AutoDisplay::ON);
        if (ms == 1 && ++waits == 3)
            display_flags.auto_display = AutoDisplay::OFF;  // frame production
        if (ms == 10) {
            EXPECT_EQ(page().text.cursor_visible, 1);
        }
        typing(ms);
    };
    const InputTarget target{INPUT_STRING, &answer, 0};
    read_input(&target, 1, 0);
    EXPECT_EQ(waits, 3);
    EXPECT_EQ(display_flags.auto_display.load(), AutoDisplay::OFF);
    EXPECT_EQ(get_read_image(), other);
    EXPECT_EQ(page().text.cursor_visible, 0);
}

TEST_F(ReadInput, BadArgumentsRaiseFiveAndDoNothing)
{
    int16_t number = 0;
    const InputTarget bad_type{INPUT_FLOAT | 16, &number, 0};
    const InputTarget no_storage{INPUT_STRING, nullptr, 0};
    const InputTarget good{INPUT_STRING, &answer, 0};
    const std::pair<const InputTarget*, int> cases[] = {
        {&good, 0}, {&good, -1}, {&bad_type, 1}, {&no_storage, 1}, {nullptr, 1}};
    for (const auto& [targets, count] : cases) {
        // A pending error alone makes read_input return at once, as the call after the loop shows,
        // so each case needs a clean state to prove its own error.
        reset_error_state();
        read_input(targets, count, 1);
        EXPECT_EQ(error_state.pending_error.load(), ERROR_ILLEGAL_FUNCTION_CALL);
        EXPECT_EQ(answer.str(), "old");
        EXPECT_EQ(feeder.polls, 0);
    }
    read_input(&good, 1, 1);  // an error is still pending
    EXPECT_EQ(feeder.polls, 0);
}

TEST(ReadInputOnTextScreen, EchoesIntoCellsAndShowsTheTextCursorMeanwhile)
{
    start_text_runtime(0);
    KeyFeeder feeder;
    feeder.install();
    feeder.type("ok,");
    feeder.on_poll = [](int) { EXPECT_EQ(current_pages.write_image->text.cursor_visible, 1); };
    ByteString answer;
    const InputTarget target{INPUT_STRING, &answer, 0};
    read_input(&target, 1, 1);
    EXPECT_EQ(answer.str(), "ok");
    // The characters sit at every second byte of the text page, hence the offsets 0, 2 and 4.
    EXPECT_EQ(current_pages.write_image->pixels[0], 'o');
    EXPECT_EQ(current_pages.write_image->pixels[2], 'k');
    EXPECT_EQ(current_pages.write_image->pixels[4], ' ') << "the comma was taken back";
    EXPECT_EQ(current_pages.write_image->text.cursor_visible, 0);
    EXPECT_EQ(current_pages.write_image->text.cursor_row, 2);
}

TEST(ReadInputOnTrueColourImage, TheCursorIsABarThatBlinksWithBitNineOfTheClock)
{
    start_text_runtime(12);
    set_write_image(new_image(64, 48, 32, IMAGE_FIRST_GIVEN));
    Image& image = *current_pages.write_image;
    image.text.cursor_column = 2;  // pixels x 8.., y 16..31
    image.text.cursor_row = 2;
    KeyFeeder feeder;
    feeder.install();
    feeder.enter_after_script = false;
    int shown = 0, hidden = 0;
    feeder.on_poll = [&](int poll) {
        uint32_t bar = 0, beside = 0, below = 0;
        std::memcpy(&bar, image.pixels + (16 * 64 + 8) * 4, 4);
        std::memcpy(&beside, image.pixels + (16 * 64 + 9) * 4, 4);
        std::memcpy(&below, image.pixels + (31 * 64 + 8) * 4, 4);
        // Takes off the 10 ms of the current sleep to get the time at which the cursor was last
        // drawn. At a clock of 500 the bar is due (490 has bit 512 clear); at 600 it is not (590
        // has it set).
        const bool due = ((simulated_platform.now_ms - 10) & 512) == 0;
        EXPECT_EQ(bar, due ? 0xFFFFFFFFu : 0u) << "poll " << poll;
        EXPECT_EQ(below, bar) << "one cell high";
        EXPECT_EQ(beside, 0u) << "one pixel wide";
        ++(due ? shown : hidden);
        if (poll == 150) feeder.press(13);
    };
    ByteString answer;
    const InputTarget target{INPUT_STRING, &answer, 0};
    read_input(&target, 1, 0);
    // One phase lasts 512 ms, or about 51 polls, so more than 20 of each kind means the wait ran
    // through both.
    EXPECT_GT(shown, 20);
    EXPECT_GT(hidden, 20);
    uint32_t bar = 1;
    std::memcpy(&bar, image.pixels + (16 * 64 + 8) * 4, 4);
    EXPECT_EQ(bar, 0u) << "removed before Enter is handled";
}
