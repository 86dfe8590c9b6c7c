// The demonstration script. Every statement runs inside the statement protocol. Arithmetic
// follows the old compiler's rules exactly, because the pictures and step counts depend on
// them: expressions are evaluated with a 64-bit mantissa (Extended, the x87 FPU's format on
// every platform) and rounded to single precision only when stored; 0.017453293, 0.0041, 5 and
// 9.81 enter as the nearest double; cosine and sine are rounded to single before use.
#include "app/script.h"

#include "runtime/base/byte_string.h"
#include "runtime/base/delay.h"
#include "runtime/base/errors.h"
#include "runtime/base/extended.h"
#include "runtime/base/statement.h"
#include "runtime/base/variables.h"
#include "runtime/control/program_end.h"
#include "runtime/screen/screen.h"
#include "runtime/text/line_input.h"
#include "runtime/text/locate.h"
#include "runtime/text/number_text.h"
#include "runtime/text/print.h"

#include <cmath>
#include <new>

// Called with the statement's number as each statement begins, or skipped while null. The recorder
// sets it for the length of one run, to tell a wait for a key from other sleeps.
void (*script_statement_hook)(int source_line) = nullptr;

namespace {

struct Variables {
    ByteString* reply;
    float* speed;
    float* angle;
    float* vx;
    float* vy;
    float* t;
    float* x;
    float* y;
};

float* new_single() { return static_cast<float*>(allocate_variable(sizeof(float))); }

// Only the ByteString needs constructing in its raw storage. The singles are not set here, so the
// script must assign each one before it reads it.
Variables make_variables()
{
    Variables v{};
    v.reply = new (allocate_variable(sizeof(ByteString))) ByteString();
    v.speed = new_single();
    v.angle = new_single();
    v.vx = new_single();
    v.vy = new_single();
    v.t = new_single();
    v.x = new_single();
    v.y = new_single();
    return v;
}

// The literals as the compiler gave them to the evaluation: each the nearest double.
const Extended DEGREE = extended_from_double(0.017453293);
const Extended TIME_STEP = extended_from_double(0.0041);
const Extended ANGLE_STEP = extended_from_double(5.0);
const Extended GRAVITY = extended_from_double(9.81);
const Extended TWO = extended_from_double(2.0);

// A single-precision variable as an operand of the evaluation, and a result as it is stored.
Extended operand(float value) { return extended_from_float(value); }
// The one place where a result loses precision. Each assignment in the script passes through it
// once, after the whole expression; rounding a partial result as well could change the pictures.
float stored(const Extended& value) { return extended_to_float(value); }

void begin(int source_line, double label)
{
    // The hook comes first, so whatever statement_begin sets off is already counted under the new
    // number.
    if (script_statement_hook != nullptr) script_statement_hook(source_line);
    statement_begin(source_line, label);
}

// One printed item: moves to a new line first when it would not fit.
void print_item(const ByteString& text)
{
    if (error_pending()) return;
    fit_text(text);
    print_text(text, 0);
}

void print_line(const ByteString& text)
{
    print_item(text);
    // Asked again because print_item may itself have raised an error; the line is then left
    // unfinished.
    if (!error_pending()) print_text(ByteString(), 1);
}

}  // namespace

Extended raise_power(const Extended& base, const Extended& exponent)
{
    // A negative base has a real power only for a whole exponent: (-8)^2 goes on to extended_pow,
    // (-8)^0.5 raises the error and yields zero.
    if (base < Extended{} && !extended_is_integer(exponent)) {
        raise_error(ERROR_ILLEGAL_FUNCTION_CALL);
        return Extended{};
    }
    return extended_pow(base, exponent);
}

// Two nested loops built from jumps: next_angle starts a flight, next_step advances it, and
// flight_over raises the angle. A statement left through a taken condition calls statement_end
// before its jump; a plain jump or an untaken condition goes straight to the next begin.
void run_trajectory_script()
{
    install_division_by_zero_handler();
    const Variables v = make_variables();
    float& speed = *v.speed;
    float& angle = *v.angle;
    float& vx = *v.vx;
    float& vy = *v.vy;
    float& t = *v.t;
    float& x = *v.x;
    float& y = *v.y;

    begin(1, 30000);
    clear_screen(0, 0, 0);
    statement_end(1);

    begin(2, 30001);
    set_screen_mode(12, 0, 0, 0, 0, SCREEN_MODE_GIVEN);
    statement_end(2);

    begin(3, 30120);
    set_world_window(-20, -20, 526, 320, WORLD_COORDINATES);
    statement_end(3);

    begin(4, 30121);
    draw_line(0, 260, 0, 0, 0, LINE_KIND_LINE, 0, LINE_START);
    statement_end(4);

    begin(5, 30122);
    draw_line(0, 0, 526, 0, 0, LINE_KIND_LINE, 0, 0);
    statement_end(5);

    begin(6, 30123);
    print_line(" Verschiedene Abschusswinkel bei konstanter Abschussgeschwindigkeit");
    statement_end(6);

    begin(7, 30124);
    // The degree sign is the single byte F8. A hex escape swallows every hex digit after it, so
    // the next character must not be 0-9 or a-f.
    print_line(" Winkel von 5\xF8 bis 90\xF8 in Schritten zu 5\xF8, Abschussgeschw.: 71 m/s");
    statement_end(7);

    begin(8, 30125);
    print_line(" Symmetrie zum 45\xF8-Winkel beachten ! Echtzeitdarstellung");
    statement_end(8);

    begin(9, 30126);
    print_line(" x-Achse 526m, y-Achse 320m");
    statement_end(9);

    begin(10, 30127);
    print_line(ByteString());
    statement_end(10);

    begin(11, 30128);
    print_line(" startbereit ? <Eingabetaste>");
    statement_end(11);

    // The recorder compares this number: a sleep in this statement with an empty key buffer counts
    // as waiting for a key, and relative timeline entries are timed from it.
    begin(STATEMENT_READ_REPLY, 30129);
    print_text("? ", 0);
    {
        const InputTarget reply_target{INPUT_STRING, v.reply, 0};
        read_input(&reply_target, 1, 1);
    }
    park_if_program_ending();
    statement_end(STATEMENT_READ_REPLY);

    begin(STATEMENT_CLEAR_FOR_FLIGHTS, 30130);
    clear_screen(0, 0, 0);
    statement_end(STATEMENT_CLEAR_FOR_FLIGHTS);

    begin(14, 30131);
    set_world_window(-20, -20, 526, 320, WORLD_COORDINATES);
    statement_end(14);

    begin(15, 30132);
    // The clear wiped the axes of statements 4 and 5, so both are drawn again.
    draw_line(0, 260, 0, 0, 0, LINE_KIND_LINE, 0, LINE_START);
    statement_end(15);

    begin(16, 30133);
    draw_line(0, 0, 526, 0, 0, LINE_KIND_LINE, 0, 0);
    statement_end(16);

    begin(17, 30137);
    speed = 71;
    statement_end(17);

    begin(18, 30138);
    angle = 5;
    statement_end(18);

next_angle:
    begin(STATEMENT_NEXT_ANGLE, 30143);
    // From here until flight_over, angle holds radians: 5 becomes about 0.0872665.
    angle = stored(operand(angle) * DEGREE);
    statement_end(STATEMENT_NEXT_ANGLE);

    begin(20, 30144);
    vx = stored(operand(speed) * operand(single_cos(angle)));
    statement_end(20);

    begin(21, 30145);
    vy = stored(operand(speed) * operand(single_sin(angle)));
    statement_end(21);

    begin(22, 30150);
    t = 0;
    statement_end(22);

next_step:
    begin(STATEMENT_NEXT_STEP, 30160);
    // Time moves before the point is computed, so the first point lies at 0.0041, not at 0. The
    // rounded sum carries its error forward; computing step count times 0.0041 instead could
    // change the number of steps.
    t = stored(operand(t) + TIME_STEP);
    statement_end(STATEMENT_NEXT_STEP);

    begin(24, 30161);
    // Also places the text cursor for the angle printed after the flight, so each announcement
    // starts at the same spot.
    locate_cursor(4, 20, 0, 0, 0, LOCATE_ROW | LOCATE_COLUMN);
    statement_end(24);

    begin(25, 30170);
    x = stored(operand(vx) * operand(t));
    statement_end(25);

    begin(26, 30175);
    // First step at 5 degrees: vy is about 6.188, so y is 0.02537 - 0.00008, about 0.0253. That is
    // above 0, so the flight does not end at once.
    y = stored(operand(vy) * operand(t) - raise_power(operand(t), TWO) * GRAVITY / TWO);
    statement_end(26);

    begin(27, 30180);
    set_color(12, 0, 0, COLOR_FOREGROUND);
    statement_end(27);

    begin(28, 30181);
    draw_circle(x, y, 1, 0, 0, 0, 0, 0);
    statement_end(28);

    begin(29, 30182);
    // The circle stays visible for this pause; the statements after it draw the same circle in
    // colour 0 to remove it.
    delay_seconds(0.001);
    statement_end(29);

    // The label of this one statement lacks the 0 of its neighbours (30182, 30184): kept as
    // the program has it, though nothing shows a label.
    begin(30, 3183);
    set_color(0, 0, 0, COLOR_FOREGROUND);
    statement_end(30);

    begin(31, 30184);
    draw_circle(x, y, 1, 0, 0, 0, 0, 0);
    statement_end(31);

    begin(32, 30185);
    set_color(15, 0, 0, COLOR_FOREGROUND);
    statement_end(32);

    begin(33, 30189);
    // Set after the erasing circle, which could otherwise cover the point that marks the path.
    set_pixel(x, y, 0, 0);
    statement_end(33);

    begin(34, 30191);
    // At speed 71 the range peaks near 71 x 71 / 9.81, about 514, so this limit is not reached.
    if (x > 650.0f) {
        statement_end(34);
        goto flight_over;
    }

    begin(35, 30192);
    // The height peaks near 257, so flights end by falling below 0; at 5 degrees that takes about
    // 308 steps.
    if (y > 370.0f || y < 0.0f) {
        statement_end(35);
        goto flight_over;
    }

    begin(36, 30200);
    goto next_step;

flight_over:
    begin(STATEMENT_FLIGHT_OVER, 30300);
    // Back to degrees, then on by 5. The round trip through single precision need not give a whole
    // number exactly.
    angle = stored(operand(angle) / DEGREE + ANGLE_STEP);
    statement_end(STATEMENT_FLIGHT_OVER);

    begin(38, 30301);
    if (angle < 91.0f) {
        statement_end(38);
        // Drops a fraction left by the conversion, so a value just above 10 is shown as 10.
        const float whole = static_cast<float>(std::floor(static_cast<double>(angle)));
        print_item("Gegenw\x84rtiger Abschusswinkel:");
        print_item(number_to_text(whole) + " ");
        print_item("\xF8");
        if (!error_pending()) print_text(ByteString(), 1);
        statement_end(38);
    }

    begin(STATEMENT_ANGLE_PRINTED, 30309);
    // Stricter than the 91 above: an angle a hair over 90 would be announced but not flown, so the
    // last flight depends on the exact rounding.
    if (angle > 90.0f) {
        statement_end(STATEMENT_ANGLE_PRINTED);
        goto program_end;
    }

    begin(40, 30310);
    goto next_angle;

program_end:
    // The recorder also treats this statement as one that waits for keys. Control does not come
    // back from end_program; a recording leaves by an exception thrown from a sleep.
    begin(STATEMENT_PROGRAM_END, 30420);
    end_program();
}
