/*
 * Checks that the bytes terminals send become the right key, pointer and report events. One table
 * of byte sequences with their expected events is decoded in one read, cut at every place, byte by
 * byte and over a slow link, and is handed to the fuzzer's checks as well. The other tests call
 * feed() and tick() with times they make up, so nothing sleeps, and compare deadline() with the
 * wait that should be in force. Both calls append to the caller's vector, and a decoder keeps
 * unfinished bytes and protocol answers between calls, so each case starts a new one.
 */
#include "console/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "key_event_actions.h"

// The key decoder fuzzer's entry, linked in for its property checks.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace quorble {

// GoogleTest finds this printer by argument-dependent lookup, so it has to stand in KeyEvent's own
// namespace; in the unnamed one below it would be passed over. Action, kind and base are printed
// in turn, so a repeated Ctrl+l reads "repeat key( 12 ) of l".
void PrintTo(const KeyEvent& e, std::ostream* os) {
  if (e.action == KeyEvent::Action::repeat) *os << "repeat ";
  if (e.action == KeyEvent::Action::release) *os << "release ";
  if (e.kind == KeyEvent::Kind::cursorReport) {
    *os << "report(" << e.row << ", " << e.column << ")";
  } else if (e.kind == KeyEvent::Kind::focusChange) {
    *os << "focus";
  } else if (e.kind == KeyEvent::Kind::statusReport) {
    *os << "status";
  } else if (e.kind == KeyEvent::Kind::pointer) {
    constexpr const char* changes[] = {"moved", "pressed", "released"};
    *os << "pointer " << changes[static_cast<int>(e.pointer)] << " at column " << e.column
        << " row " << e.row;
  } else if (e.kind == KeyEvent::Kind::f8) {
    *os << "F8";
  } else if (e.kind == KeyEvent::Kind::breakKey) {
    *os << "break";
  } else if (e.kind == KeyEvent::Kind::suspend) {
    *os << "suspend";
  } else {
    *os << "key(";
    // Through unsigned char a byte above 127 prints as its code: ch(130) shows 130, where a signed
    // char would give -126.
    for (unsigned char c : e.value) *os << ' ' << static_cast<int>(c);
    *os << " )";
  }
  if (!e.base.empty()) *os << " of " << e.base;
}

namespace {

using namespace std::string_literals;
using Events = std::vector<KeyEvent>;

constexpr std::int64_t ms = 1'000'000;

KeyEvent key(const KeyValue& value) {
  return KeyEvent{KeyEvent::Kind::key, value};
}
// The code is one of code page 437, not Unicode: é arrives as UTF-8 C3 A9 and is expected as
// ch(130). The value is a single byte, so codes run from 0 to 255.
KeyEvent ch(int code) {
  return key(KeyValue(1, static_cast<char>(code)));
}
// A key made another by Ctrl (the protocol's Ctrl+letter): what it gives, and its letter.
KeyEvent ctrl(char letter) {
  // Ctrl keeps the low five bits of a letter: 'l' is 108, and 108 & 31 is 12.
  KeyEvent e = ch(letter & 0x1f);
  // The protocol names the letter, so it is kept beside the control code, in lower case even for
  // Ctrl+Shift+Q. The raw byte 0x0c is expected as ch(12) with no base, since no letter came with
  // it.
  e.base = KeyValue(1, letter);
  return e;
}
KeyEvent fn(int n) {
  return key(keys::functionKey(n));
}
// F8, break and suspend are told by their kind and carry an empty value, so F8 is never expected
// as fn(8). Esc below is an ordinary key with the value keys::escape.
const KeyEvent f8{KeyEvent::Kind::f8, {}};
const KeyEvent brk{KeyEvent::Kind::breakKey, {}};
const KeyEvent suspend{KeyEvent::Kind::suspend, {}};
const KeyEvent esc = key(keys::escape);
const KeyEvent enter = ch(13);
const KeyEvent up = key(keys::cursorUp);
const KeyEvent down = key(keys::cursorDown);
const KeyEvent left = key(keys::cursorLeft);
const KeyEvent right = key(keys::cursorRight);
const KeyEvent home = key(keys::home);
const KeyEvent end = key(keys::end);
const KeyEvent pgUp = key(keys::pageUp);
const KeyEvent pgDn = key(keys::pageDown);
const KeyEvent ins = key(keys::insert);
const KeyEvent del = key(keys::del);
const KeyEvent backTab = key(keys::shiftTab);
const KeyEvent focus{KeyEvent::Kind::focusChange, {}};
const KeyEvent status{KeyEvent::Kind::statusReport, {}};

// The pointer at a terminal column and row, only moved, or with a button going down or up.
KeyEvent pointerEvent(KeyEvent::PointerChange change, int column, int row) {
  KeyEvent e{KeyEvent::Kind::pointer, {}};
  e.pointer = change;
  e.column = column;
  e.row = row;
  return e;
}
// Drags and the wheel count as movement too: button number 32 is a drag with the left button, 64 a
// wheel turn up. In the legacy form each number is a byte with 32 added, so in ESC [ M C " " the C
// is 67 - 32 = 35, movement with no button, and each quote is 34 - 32 = 2, which gives moved(2,
// 2).
KeyEvent moved(int column, int row) {
  return pointerEvent(KeyEvent::PointerChange::moved, column, row);
}
// Which button went down is not kept: 0, 1 and 2 give the same event. Modifier bits are ignored,
// so 24 (8 for Meta and 16 for Ctrl, on button 0) is a press as well.
KeyEvent pressed(int column, int row) {
  return pointerEvent(KeyEvent::PointerChange::pressed, column, row);
}
// The SGR form marks a release by a small m at the end and still names the button. The legacy form
// sends 3 in the button's place, the byte '#' (35 - 32).
KeyEvent letGo(int column, int row) {
  return pointerEvent(KeyEvent::PointerChange::released, column, row);
}

// Decodes bytes that all came in one read, then lets anything pending time out.
Events decodeWhole(const std::string& bytes, KeyDecoder decoder = KeyDecoder()) {
  Events out;
  decoder.feed(bytes, 0, out);
  // The sequence wait is longer than any ESC timeout, and the read was at time 0, so one tick at
  // its end settles what was left: a trailing ESC becomes Esc, and half a sequence is given up.
  decoder.tick(KeyDecoder::sequenceWaitNanos, out);
  return out;
}

// A decoder that has the keyboard protocol's answer: flags 1, unambiguous keys in force.
KeyDecoder underTheProtocol() {
  KeyDecoder decoder;
  Events none;
  decoder.feed("\x1b[?1u", -100 * ms, none);
  return decoder;
}

// The bytes are a std::string so that they can hold a zero byte, which needs the s suffix on the
// literal: "a\0b"s is three bytes, while the plain literal would end after the a.
struct Case {
  const char* name;
  std::string bytes;
  // Complete and in order, so an extra event fails the row too. In ESC [ 113;5:3 u, for example,
  // 113 is q, 5 is one more than the 4 for Ctrl, and 3 means released; released(ch('q')) is
  // expected, not a control code.
  Events expected;
};

// Real byte sequences, by the terminals that send them.
const std::vector<Case> forms = {
    // Plain keys.
    {"letters and digits", "uUj1 ~", {ch('u'), ch('U'), ch('j'), ch('1'), ch(' '), ch('~')}},
    {"Enter as CR and as LF", "\r\n", {enter, enter}},
    {"Tab", "\t", {ch(9)}},
    {"Backspace as DEL and BS", "\x7f\b", {ch(8), ch(8)}},
    {"Ctrl+C is the break key", "\x03", {brk}},
    {"Ctrl+Z suspends, between keys", "u\x1a ", {ch('u'), suspend, ch(' ')}},
    {"Ctrl+L and Ctrl+A are keys", "\x0c\x01", {ch(12), ch(1)}},
    {"Ctrl+Space (NUL) is dropped", "a\0b"s, {ch('a'), ch('b')}},
    // Cursor keys.
    {"arrows", "\x1b[A\x1b[B\x1b[C\x1b[D", {up, down, right, left}},
    {"arrows, application mode", "\x1bOA\x1bOB\x1bOC\x1bOD", {up, down, right, left}},
    {"arrows with modifiers", "\x1b[1;5A\x1b[1;2B\x1b[1;3C\x1b[1;6D", {up, down, right, left}},
    {"rxvt Shift and Ctrl arrows", "\x1b[a\x1bOb", {up, down}},
    // Editing keys and Shift+Tab.
    {"xterm and VTE editing keys",
     "\x1b[H\x1b[F\x1b[5~\x1b[6~\x1b[2~\x1b[3~",
     {home, end, pgUp, pgDn, ins, del}},
    {"Home and End, application mode", "\x1bOH\x1bOF", {home, end}},
    {"editing keys with modifiers",
     "\x1b[1;5H\x1b[1;2F\x1b[5;3~\x1b[6;5~\x1b[2;2~\x1b[3;6~",
     {home, end, pgUp, pgDn, ins, del}},
    {"Shift+Tab", "\x1b[Z", {backTab}},
    // F1-F10, xterm and VTE.
    {"xterm F1-F4", "\x1bOP\x1bOQ\x1bOR\x1bOS", {fn(1), fn(2), fn(3), fn(4)}},
    {"xterm F5-F10",
     "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~",
     {fn(5), fn(6), fn(7), f8, fn(9), fn(10)}},
    {"xterm modified F1 and F5", "\x1b[1;2P\x1b[15;5~", {fn(1), fn(5)}},
    {"F11 and F12, plain and modified",
     "\x1b[23~\x1b[24~\x1b[23;5~\x1b[24;2~",
     {fn(11), fn(12), fn(11), fn(12)}},
    {"F8 with Shift, Alt, Ctrl, Ctrl+Shift, Meta",
     "\x1b[19;2~\x1b[19;3~\x1b[19;5~\x1b[19;6~\x1b[19;16~",
     {f8, f8, f8, f8, f8}},
    // rxvt-unicode.
    {"rxvt F1-F4", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~", {fn(1), fn(2), fn(3), fn(4)}},
    {"rxvt Shift+F3..F10",
     "\x1b[25~\x1b[26~\x1b[28~\x1b[29~\x1b[31~\x1b[32~\x1b[33~\x1b[34~",
     {fn(3), fn(4), fn(5), fn(6), fn(7), f8, fn(9), fn(10)}},
    {"rxvt Ctrl and Ctrl+Shift", "\x1b[15^\x1b[28@", {fn(5), fn(5)}},
    {"rxvt Shift, Ctrl, Alt, Ctrl+Shift+F8",
     "\x1b[32~\x1b[19^\x1b\x1b[19~\x1b[32^",
     {f8, f8, f8, f8}},
    {"rxvt Alt+Up", "\x1b\x1b[A", {up}},
    {"rxvt F11 and F12 (also its Shift+F1/F2), Shift and Ctrl",
     "\x1b[23$\x1b[24^",
     {fn(11), fn(12)}},
    {"rxvt Home and End, plain, Ctrl, Shift; Shift+Delete",
     "\x1b[7~\x1b[8~\x1b[7^\x1b[8$\x1b[3$",
     {home, end, home, end, del}},
    {"tmux re-encoding Shift+F8 as Shift+F6", "\x1b[17;2~", {fn(6)}},
    // Linux console.
    {"Linux console F1-F5",
     "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E",
     {fn(1), fn(2), fn(3), fn(4), fn(5)}},
    {"Linux console editing keys",
     "\x1b[1~\x1b[4~\x1b[5~\x1b[6~\x1b[2~\x1b[3~",
     {home, end, pgUp, pgDn, ins, del}},
    // The keyboard protocol.
    {"protocol Esc, Enter, Tab, Backspace",
     "\x1b[27u\x1b[13u\x1b[9u\x1b[127u",
     {esc, enter, ch(9), ch(8)}},
    {"protocol Ctrl+c and Ctrl+Shift+c are break", "\x1b[99;5u\x1b[99;6u", {brk, brk}},
    {"protocol Ctrl+z and Ctrl+Shift+z suspend, Space is a key",
     "\x1b[122;5u\x1b[122;6u\x1b[32u",
     {suspend, suspend, ch(' ')}},
    {"protocol Shift and Caps Lock choose the case",
     "\x1b[97;2u\x1b[97;65u\x1b[97;66u\x1b[97u",
     {ch('A'), ch('A'), ch('a'), ch('a')}},
    {"protocol reported shifted key", "\x1b[49:33;2u", {ch('!')}},
    {"protocol Alt+u and Ctrl+Alt+u", "\x1b[117;3u\x1b[117;7u", {ch('u'), ctrl('u')}},
    {"protocol Ctrl+l, Ctrl+Shift+Q reported shifted, Ctrl+[",
     "\x1b[108;5u\x1b[113:81;6u\x1b[91;5u",
     {ctrl('l'), ctrl('q'), esc}},
    {"protocol keypad", "\x1b[57400u\x1b[57401;129u\x1b[57414u", {ch('1'), ch('2'), enter}},
    {"protocol keypad without Num Lock",
     "\x1b[57423u\x1b[57424u\x1b[57419u\x1b[57418;5u\x1b[57421u\x1b[57426u",
     {home, end, up, right, pgUp, del}},
    {"protocol Shift+Tab", "\x1b[9;2u", {backTab}},
    {"protocol non-ASCII", "\x1b[233u\x1b[8364u", {ch(130)}},
    {"protocol F-keys and arrows", "\x1b[19;5~\x1b[1;3A\x1b[P\x1b[13~", {f8, up, fn(1), fn(3)}},
    {"protocol key release is not a press",
     "\x1b[97;1:3u\x1b[19;1:3~\x1b[97;1:1u",
     {released(ch('a')), released(f8), ch('a')}},
    // The keyboard protocol's event types: the key each event is about, and the action.
    {"q pressed, repeated, released",
     "\x1b[113u\x1b[113;1:1u\x1b[113;1:2u\x1b[113;1:3u",
     {ch('q'), ch('q'), repeated(ch('q')), released(ch('q'))}},
    {"q as text, as the protocol sends it, then its release",
     "qq\x1b[113;1:3u",
     {ch('q'), ch('q'), released(ch('q'))}},
    {"event types with Shift, Caps Lock, Alt, Ctrl",
     "\x1b[113;2:2u\x1b[113;2:3u\x1b[113;65:3u\x1b[113;3:2u\x1b[108;5:2u",
     {repeated(ch('Q')), released(ch('Q')), released(ch('Q')), repeated(ch('q')),
      repeated(ctrl('l'))}},
    // A key let go while Ctrl is down comes up as itself: Ctrl+q, Ctrl+c, Ctrl+z were never
    // pressed.
    {"released with Ctrl down",
     "\x1b[113;5:3u\x1b[99;5:3u\x1b[122;6:3u\x1b[1;5:3A",
     {released(ch('q')), released(ch('c')), released(ch('Z')), released(up)}},
    {"arrows in the legacy form the protocol keeps",
     "\x1b[A\x1b[1;1:2A\x1b[1;1:3A\x1b[1;5:3B\x1b[1;1:3D",
     {up, repeated(up), released(up), released(down), released(left)}},
    {"F8 and F5 in the legacy form",
     "\x1b[19;1:2~\x1b[19;1:3~\x1b[19;5:3~\x1b[15;1:2~",
     {repeated(f8), released(f8), released(f8), repeated(fn(5))}},
    {"Home, End, F1 and Delete released",
     "\x1b[1;1:3H\x1b[1;1:3F\x1b[1;1:3P\x1b[3;1:3~",
     {released(home), released(end), released(fn(1)), released(del)}},
    {"Esc and keypad keys",
     "\x1b[27;1:2u\x1b[27;1:3u\x1b[57419;1:3u\x1b[57400;129:2u",
     {repeated(esc), released(esc), released(up), repeated(ch('1'))}},
    {"an unknown event type is a press", "\x1b[97;1:9u", {ch('a')}},
    {"focus in and out", "\x1b[I\x1b[O", {focus, focus}},
    {"focus with parameters is none", "\x1b[1I\x1b[2;3O", {}},
    // The pointer, as xterm 379 reports it with any-event motion (?1003), in the SGR form
    // (?1006) and in the legacy one; tmux 3.3a passes the same forms on.
    {"xterm SGR pointer moved, no button held", "\x1b[<35;2;2M", {moved(2, 2)}},
    {"xterm SGR left, middle, right pressed and let go",
     "\x1b[<0;4;4M\x1b[<0;4;4m\x1b[<1;4;4M\x1b[<1;4;4m\x1b[<2;4;4M\x1b[<2;4;4m",
     {pressed(4, 4), letGo(4, 4), pressed(4, 4), letGo(4, 4), pressed(4, 4), letGo(4, 4)}},
    {"xterm SGR wheel up and down", "\x1b[<64;4;4M\x1b[<65;4;4M", {moved(4, 4), moved(4, 4)}},
    {"xterm SGR dragged with the left button",
     "\x1b[<0;4;4M\x1b[<32;6;4M\x1b[<0;6;4m",
     {pressed(4, 4), moved(6, 4), letGo(6, 4)}},
    {"xterm SGR beyond column 223", "\x1b[<35;240;4M", {moved(240, 4)}},
    {"SGR with Shift, Meta, Ctrl",
     "\x1b[<39;5;6M\x1b[<24;5;6M\x1b[<24;5;6m",
     {moved(5, 6), pressed(5, 6), letGo(5, 6)}},
    {"xterm legacy pointer moved", "\x1b[MC\"\"", {moved(2, 2)}},
    {"xterm legacy left, middle, right pressed, and a release (it names no button)",
     "\x1b[M $$\x1b[M#$$\x1b[M!$$\x1b[M\"$$",
     {pressed(4, 4), letGo(4, 4), pressed(4, 4), pressed(4, 4)}},
    {"xterm legacy wheel and drag",
     "\x1b[M`$$\x1b[Ma$$\x1b[M@&$",
     {moved(4, 4), moved(4, 4), moved(6, 4)}},
    {"xterm legacy beyond column 95, and beyond 223 (the byte 0)",
     "\x1b[MC\x98$\x1b[MC\0$"s,
     {moved(120, 4), moved(224, 4)}},
    {"tmux legacy beyond column 223 (the byte 255)", "\x1b[MC\xff$", {moved(223, 4)}},
    // kitty 0.26.5 and VTE 0.70.6 send xterm's forms; foot 1.13.1 too, but three reports for a
    // notch of the wheel.
    {"kitty SGR moved, left pressed and let go, dragged",
     "\x1b[<35;2;1M\x1b[<0;5;4M\x1b[<0;5;4m\x1b[<32;7;4M",
     {moved(2, 1), pressed(5, 4), letGo(5, 4), moved(7, 4)}},
    {"VTE SGR moved, left pressed and let go",
     "\x1b[<35;2;1M\x1b[<0;4;3M\x1b[<0;4;3m",
     {moved(2, 1), pressed(4, 3), letGo(4, 3)}},
    {"VTE legacy moved, left pressed and let go (kitty moved the same)",
     "\x1b[MC\"!\x1b[M $#\x1b[M#$#",
     {moved(2, 1), pressed(4, 3), letGo(4, 3)}},
    {"foot SGR moved, dragged, let go, a notch of the wheel",
     "\x1b[<35;2;1M\x1b[<0;4;2M\x1b[<32;6;2M\x1b[<0;6;2m\x1b[<64;6;2M\x1b[<64;6;2M\x1b[<64;6;2M",
     {moved(2, 1), pressed(4, 2), moved(6, 2), letGo(6, 2), moved(6, 2), moved(6, 2), moved(6, 2)}},
    {"foot legacy moved, dragged, let go, a notch of the wheel",
     "\x1b[MC\"!\x1b[M $\"\x1b[M@&\"\x1b[M#&\"\x1b[Ma&\"\x1b[Ma&\"\x1b[Ma&\"",
     {moved(2, 1), pressed(4, 2), moved(6, 2), letGo(6, 2), moved(6, 2), moved(6, 2), moved(6, 2)}},
    {"legacy report whose bytes are Space, u and j", "\x1b[M uj", {pressed(85, 74)}},
    {"legacy report whose bytes are an Esc sequence's", "\x1b[M[[A", {moved(59, 33)}},
    {"reports between keys",
     "u\x1b[<35;10;5Mj\x1b[MC*%\x1b[19~",
     {ch('u'), moved(10, 5), ch('j'), moved(10, 5), f8}},
    {"legacy report cut short by a control byte keeps the byte",
     "\x1b[MC\x03\x1b[MC*\r",
     {brk, enter}},
    {"the decimal form never asked for (rxvt's ?1015)", "\x1b[35;10;5M\x1b[32;1;1M", {}},
    {"SGR reports out of shape", "\x1b[<35;10M\x1b[<35;0;5M\x1b[<35;1;5;2M\x1b[<35:1;2;3M", {}},
    // The answer to a status question.
    {"status answers", "\x1b[0n\x1b[3n\x1b[5n\x1b[?0n", {status, status}},
    // UTF-8 input.
    {"code page 437 characters", "\xc3\xa9\xc3\xbc\xc2\xa0", {ch(130), ch(129), ch(255)}},
    {"xterm Alt+a as UTF-8 of 0xE1", "\xc3\xa1", {ch(160)}},
    {"characters outside code page 437 dropped", "\xe2\x82\xac\xf0\x9f\x98\x80z", {ch('z')}},
    {"invalid UTF-8 dropped, next byte kept",
     "\xc3u\x80\xff\xc0\xaf\xed\xa0\x80v",
     {ch('u'), ch('v')}},
    // Replies to queries and unknown sequences.
    {"keyboard protocol reply", "\x1b[?1u", {}},
    {"device attributes", "\x1b[?62;22c\x1b[>1;10;0c", {}},
    {"mode report", "\x1b[?2026;2$y", {}},
    {"cursor report", "\x1b[12;40R\x1b[1;2R", {}},
    {"unknown CSI and SS3", "\x1b[E\x1b[9~\x1b[200~\x1b[1;2Z\x1bOz\x1b[5 q\x1b[1?2u\x1b[[Z", {}},
    {"sequence cut short by a key keeps the key", "\x1b[1\x03\x1b[\x1b[A\x1bO\r", {brk, up, enter}},
    {"mixed burst", "u\x1b[Aj\x1b[19~\x1bOB\x1b[?1uq", {ch('u'), up, ch('j'), f8, down, ch('q')}},
    // Esc in one read: ESC before a plain key is Esc and the key; a trailing ESC times out.
    {"Esc then letter", "\x1bu", {esc, ch('u')}},
    {"Esc Esc", "\x1b\x1b", {esc, esc}},
    {"Esc before Esc-prefixed F8", "\x1b\x1b\x1b[19~", {esc, f8}},
    {"ESC [ alone is Esc", "\x1b[", {esc}},
};

// The decoder here has had no protocol answer, and the table is written for that: ESC u gives Esc
// and then u, while under the protocol the same bytes are Alt+u and give only u.
TEST(KeyDecoderTest, DecodesTheFormsTerminalsSend) {
  for (const Case& c : forms) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decodeWhole(c.bytes), c.expected);
  }
}

// The fuzzer's own property checks (tests/fuzz/key_decoder_fuzz.cpp), run here on every form of
// the table in each of the fuzzer's settings: a form taught to the decoder and added here fails
// until the checks know it too. A broken property aborts, so each form runs in a child.
TEST(KeyDecoderTest, EveryFormPassesTheFuzzersChecks) {
  for (const Case& c : forms) {
    // The child ends with code 0 only after all sixteen runs have returned; an abort in any of
    // them ends it otherwise and fails the row under its name.
    EXPECT_EXIT(
        {
          for (std::uint8_t settings = 0; settings < 16; ++settings) {
            std::string input(1, static_cast<char>(settings));
            input += c.bytes;
            LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()),
                                   input.size());
          }
          std::exit(0);
        },
        ::testing::ExitedWithCode(0), "")
        << c.name;
  }
}

TEST(KeyDecoderTest, ReassemblesEverySplitOfEveryForm) {
  for (const Case& c : forms) {
    // Both halves hold at least one byte, so n bytes have n - 1 cuts: ESC [ A is cut after ESC and
    // after the bracket. One-byte forms skip this loop.
    for (std::size_t cut = 1; cut < c.bytes.size(); ++cut) {
      SCOPED_TRACE(std::string(c.name) + ", cut at " + std::to_string(cut));
      KeyDecoder decoder;
      Events out;
      decoder.feed(c.bytes.substr(0, cut), 0, out);
      // Ten milliseconds is inside the 25 ms that a lone ESC waits, so a cut right after ESC must
      // not turn the rest into typed characters.
      decoder.feed(c.bytes.substr(cut), 10 * ms, out);
      decoder.tick(10 * ms + KeyDecoder::sequenceWaitNanos, out);
      EXPECT_EQ(out, c.expected);
    }
    SCOPED_TRACE(std::string(c.name) + ", byte by byte");
    KeyDecoder decoder;
    Events out;
    for (std::size_t i = 0; i < c.bytes.size(); ++i) {
      decoder.feed(c.bytes.substr(i, 1), static_cast<std::int64_t>(i) * ms, out);
    }
    decoder.tick(static_cast<std::int64_t>(c.bytes.size()) * ms + KeyDecoder::sequenceWaitNanos,
                 out);
    EXPECT_EQ(out, c.expected);
  }
}

// Every byte in a read of its own, 30 to 80 ms after the one before, as through a serial line,
// a slow radio link or a relay that splits keys.
Events decodeOverASlowLink(const std::string& bytes, KeyDecoder decoder) {
  Events out;
  std::int64_t at = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    decoder.feed(bytes.substr(i, 1), at, out);
    // For i of 0, 1, 2 and 3 the gaps are 30, 67, 53 and 39 ms. The remainder lies within 0 to 50,
    // so each gap outlasts the default ESC timeout of 25 ms and stays well short of an ESCDELAY of
    // 200.
    at += static_cast<std::int64_t>(30 + (i * 37) % 51) * ms;
  }
  decoder.tick(at + KeyDecoder::sequenceWaitNanos, out);
  return out;
}

// With the longer delay the result has to match the table itself. Under the protocol it is
// measured against the same bytes decoded in one read, because forms with a raw ESC differ from
// the table there.
TEST(KeyDecoderTest, ASlowLinkChangesNoKeyUnderTheProtocolOrWithALongerEscDelay) {
  for (const Case& c : forms) {
    SCOPED_TRACE(c.name);
    // ESCDELAY=200: only a gap right after ESC is decided by the timeout.
    EXPECT_EQ(decodeOverASlowLink(c.bytes, KeyDecoder(200 * ms)), c.expected) << "ESCDELAY";
    // The protocol: no gap anywhere decides anything (a raw ESC is never Esc there).
    EXPECT_EQ(decodeOverASlowLink(c.bytes, underTheProtocol()),
              decodeWhole(c.bytes, underTheProtocol()))
        << "protocol";
  }
}

// The timeout runs 25 ms from the byte, 100 + 25 = 125, and nothing is decided a nanosecond
// sooner. The reader learns from deadline() when to call tick(); -1 means there is nothing to wait
// for.
TEST(KeyDecoderTest, LoneEscWaitsForItsDeadline) {
  KeyDecoder decoder;
  Events out;
  EXPECT_EQ(decoder.deadline(), -1);
  decoder.feed("\x1b", 100 * ms, out);
  EXPECT_EQ(out, Events{});
  EXPECT_EQ(decoder.deadline(), 125 * ms);
  decoder.tick(125 * ms - 1, out);
  EXPECT_EQ(out, Events{});
  decoder.tick(125 * ms, out);
  EXPECT_EQ(out, Events{esc});
  EXPECT_EQ(decoder.deadline(), -1);
  // The first tick took the ESC out of the pending bytes, so a later one must not deliver it
  // again.
  decoder.tick(500 * ms, out);
  EXPECT_EQ(out, Events{esc});
}

TEST(KeyDecoderTest, DeadlineCountsFromTheLastByte) {
  KeyDecoder decoder;
  Events out;
  decoder.feed("\x1b", 0, out);
  EXPECT_EQ(decoder.deadline(), 25 * ms);
  // With the bracket after ESC the bytes are an unfinished sequence, so the longer sequence wait
  // applies, counted anew from this read at 20 ms.
  decoder.feed("[1", 20 * ms, out);
  EXPECT_EQ(decoder.deadline(), 20 * ms + KeyDecoder::sequenceWaitNanos);
  // 30 ms is past the first deadline of 25 ms, which must no longer count; otherwise Esc would
  // come out here and the 9~ below would be typed characters.
  decoder.tick(30 * ms, out);
  decoder.feed("9~", 40 * ms, out);
  EXPECT_EQ(out, Events{f8});
}

enum class Link { plain, protocol, escDelay200 };

struct TimedCase {
  const char* name;
  Link link;
  std::string first;
  std::int64_t gap;  // before the second read
  bool tickBetween;  // the reader woke for any deadline before the second read
  std::string second;
  Events expected;
};

TEST(KeyDecoderTest, EscFollowedByMoreBytesLater) {
  // Longer than the default ESC timeout, yet within an ESCDELAY of 200 and within the sequence
  // wait, so a late case shows which of the three is in force.
  const std::int64_t late = 67 * ms;
  // One nanosecond past the wait, so that the tick at gap - 1 falls exactly on the deadline and
  // has to give the sequence up.
  const std::int64_t tooLate = KeyDecoder::sequenceWaitNanos + 1;
  const Link plain = Link::plain;
  const Link protocol = Link::protocol;
  const Link escDelay = Link::escDelay200;
  // What is pending when a wait runs out decides the result. ESC alone becomes Esc, and a late [A
  // is then typed as two characters. ESC [ becomes Esc with the bracket dropped, so a late A comes
  // by itself. Under the protocol neither gives Esc, and half a pointer report gives none on a
  // plain link either.
  const std::vector<TimedCase> cases = {
      // Esc matters more than Alt: both keys reach the queue.
      {"Esc then u 3 ms later", plain, "\x1b", 3 * ms, false, "u", {esc, ch('u')}},
      {"Alt+u (ESC u) under the keyboard protocol",
       protocol,
       "\x1b",
       3 * ms,
       false,
       "u",
       {ch('u')}},
      {"ESC then u late under the protocol is Alt+u", protocol, "\x1b", late, true, "u", {ch('u')}},
      {"ESC then the rest of up late under the protocol", protocol, "\x1b", late, true, "[A", {up}},
      {"ESC then the rest of up 250 ms later with ESCDELAY=200",
       escDelay,
       "\x1b",
       250 * ms,
       true,
       "[A",
       {esc, ch('['), ch('A')}},
      {"ESC then the rest of up 150 ms later with ESCDELAY=200",
       escDelay,
       "\x1b",
       150 * ms,
       true,
       "[A",
       {up}},
      {"Esc then u 150 ms later with ESCDELAY=200",
       escDelay,
       "\x1b",
       150 * ms,
       true,
       "u",
       {esc, ch('u')}},
      // Without either, only the gap right after ESC is decided by the timeout.
      {"ESC then the rest of up late", plain, "\x1b", late, true, "[A", {esc, ch('['), ch('A')}},
      {"ESC [ then A in time is up", plain, "\x1b[", 10 * ms, false, "A", {up}},
      {"ESC [ then A late is up", plain, "\x1b[", late, true, "A", {up}},
      {"half an F8 late", plain, "\x1b[19", late, true, "~", {f8}},
      {"half a protocol release late", plain, "\x1b[113;1", late, true, ":3u", {released(ch('q'))}},
      {"ESC [ then A after the sequence wait", plain, "\x1b[", tooLate, true, "A", {esc, ch('A')}},
      {"ESC [ then A after the sequence wait, protocol",
       protocol,
       "\x1b[",
       tooLate,
       true,
       "A",
       {ch('A')}},
      {"Alt+F8 split after ESC ESC", plain, "\x1b\x1b", 5 * ms, false, "[19~", {f8}},
      {"ESC ESC late",
       plain,
       "\x1b\x1b",
       late,
       false,
       "[19~",
       {esc, esc, ch('['), ch('1'), ch('9'), ch('~')}},
      {"Alt+F8 split after ESC ESC late under the protocol",
       protocol,
       "\x1b\x1b",
       late,
       true,
       "[19~",
       {f8}},
      {"ESC ESC alone under the protocol is nothing", protocol, "\x1b\x1b", late, true, "", {}},
      {"half an SGR pointer report late", plain, "\x1b[<35;1", late, true, "0;5M", {moved(10, 5)}},
      {"half a legacy pointer report late", plain, "\x1b[MC", late, true, "\"\"", {moved(2, 2)}},
      {"an SGR pointer report cut short is dropped, never Esc",
       plain,
       "\x1b[<35;1",
       tooLate,
       true,
       "u",
       {ch('u')}},
      {"a legacy pointer report cut short is dropped, never Esc",
       plain,
       "\x1b[MC",
       tooLate,
       true,
       "u",
       {ch('u')}},
      {"ESC [ < alone is dropped", plain, "\x1b[<", tooLate, true, "u", {ch('u')}},
      {"ESC [ M alone is dropped", plain, "\x1b[M", tooLate, true, "u", {ch('u')}},
      {"half a UTF-8 character late is kept",
       plain,
       "\xc3",
       late,
       true,
       "\xa9x",
       {ch(130), ch('x')}},
      {"half a UTF-8 character after the sequence wait is dropped",
       plain,
       "\xc3",
       tooLate,
       true,
       "\xa9x",
       {ch('x')}},
  };
  for (const TimedCase& c : cases) {
    SCOPED_TRACE(c.name);
    KeyDecoder decoder = c.link == Link::protocol      ? underTheProtocol()
                         : c.link == Link::escDelay200 ? KeyDecoder(200 * ms)
                                                       : KeyDecoder();
    Events out;
    decoder.feed(c.first, 0, out);
    // Without this tick the second feed() has to notice the expired wait itself, as in "ESC ESC
    // late", where both Escs must be out before [19~ is read.
    if (c.tickBetween) decoder.tick(c.gap - 1, out);
    decoder.feed(c.second, c.gap, out);
    decoder.tick(c.gap + KeyDecoder::sequenceWaitNanos, out);
    EXPECT_EQ(out, c.expected);
  }
}

TEST(KeyDecoderTest, EscDelayComesFromTheEnvironmentWithinBounds) {
  struct Setting {
    const char* value;
    std::int64_t timeout;
  };
  const std::int64_t usual = KeyDecoder::defaultEscTimeoutNanos;
  const std::int64_t most = KeyDecoder::maxEscTimeoutNanos;
  // The value is in milliseconds and digits only: a minus sign, a unit or a leading space makes it
  // count as unset. 0 is accepted and means no wait. Too large a number is held at the bound, even
  // one of twenty digits that no 64-bit integer can hold.
  const std::vector<Setting> settings = {
      {nullptr, usual},  {"", usual},    {"0", 0},        {"10", 10 * ms},
      {"200", 200 * ms}, {"1000", most}, {"1001", most},  {"99999999999999999999", most},
      {"-5", usual},     {"abc", usual}, {"20ms", usual}, {" 200", usual},
  };
  for (const Setting& s : settings) {
    SCOPED_TRACE(s.value ? s.value : "unset");
    EXPECT_EQ(KeyDecoder::escTimeoutFor(s.value), s.timeout);
  }
  EXPECT_EQ(most, 1000 * ms);
  // Tests here end with a tick one sequence wait after the last byte and count on it to run out
  // the ESC timeout as well, which holds only while this wait is the longer.
  EXPECT_GT(KeyDecoder::sequenceWaitNanos, most);
}

TEST(KeyDecoderTest, AnAwaitedProtocolAnswerSplitByASlowLinkIsTakenWhole) {
  // Feeds a byte every 67 ms, longer than the default ESC timeout, so the five bytes of ESC [ ? 0
  // u arrive 0, 67, 134, 201 and 268 ms after the start.
  const auto slowly = [](KeyDecoder& decoder, const std::string& bytes, std::int64_t from) {
    Events out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      decoder.feed(bytes.substr(i, 1), from + static_cast<std::int64_t>(i) * 67 * ms, out);
    }
    decoder.tick(from + KeyDecoder::sequenceWaitNanos * 2, out);
    return out;
  };
  {
    SCOPED_TRACE("awaited");
    KeyDecoder decoder;
    // The argument is a point in time, not a length. Until then an ESC is held for the answer it
    // may begin. Flags of 0 are a real answer, unlike the -1 of a terminal that has said nothing.
    decoder.awaitProtocolAnswer(KeyDecoder::protocolAnswerWaitNanos);
    EXPECT_EQ(slowly(decoder, "\x1b[?0u", 0), Events{});
    EXPECT_EQ(decoder.protocolFlags(), 0);
    // The wait is over with the answer: a lone ESC is Esc again after its timeout.
    Events out;
    decoder.feed("\x1b", 500 * ms, out);
    EXPECT_EQ(decoder.deadline(), 500 * ms + KeyDecoder::defaultEscTimeoutNanos);
  }
  {
    SCOPED_TRACE("not awaited, or no longer");
    // Both waits are over when the first byte comes at 200 ms, so ESC times out at 225, before the
    // bracket at 267, and the other four bytes arrive as typed characters.
    for (const std::int64_t until : {std::int64_t{0}, 100 * ms}) {
      KeyDecoder decoder;
      decoder.awaitProtocolAnswer(until);
      EXPECT_EQ(slowly(decoder, "\x1b[?0u", 200 * ms),
                (Events{esc, ch('['), ch('?'), ch('0'), ch('u')}));
      EXPECT_FALSE(decoder.protocolOffered());
    }
  }
  {
    SCOPED_TRACE("Esc typed while the answer is awaited from a terminal that never answers");
    KeyDecoder decoder;
    decoder.awaitProtocolAnswer(KeyDecoder::protocolAnswerWaitNanos);
    Events out;
    decoder.feed("\x1b", 100 * ms, out);
    // A lone ESC is now held to the end of the wait for the answer, not for 25 ms, so Esc typed
    // meanwhile comes late but is not lost.
    EXPECT_EQ(decoder.deadline(), KeyDecoder::protocolAnswerWaitNanos);
    decoder.tick(KeyDecoder::protocolAnswerWaitNanos, out);
    EXPECT_EQ(out, Events{esc});
  }
}

TEST(KeyDecoderTest, AForgottenAnswerGivesTheEscTimeoutBackUntilTheNextAnswer) {
  KeyDecoder decoder = underTheProtocol();
  Events out;
  decoder.feed("\x1b", 0, out);
  EXPECT_EQ(decoder.deadline(), -1);  // waits for the rest, however long
  // This sets the flags back to -1 and gives the ESC already pending a deadline, counted from its
  // own arrival at 0. That the terminal once answered is kept apart, so protocolOffered() stays
  // true.
  decoder.forgetProtocolFlags();
  EXPECT_EQ(decoder.protocolFlags(), -1);
  EXPECT_TRUE(decoder.protocolOffered());
  EXPECT_EQ(decoder.deadline(), KeyDecoder::defaultEscTimeoutNanos);
  decoder.tick(decoder.deadline(), out);
  EXPECT_EQ(out, Events{esc});
  // The answer and the next ESC share a read, so the flags must take effect before the ESC is
  // looked at, or it would get a deadline.
  decoder.feed("\x1b[?3u\x1b", 100 * ms, out);
  EXPECT_EQ(decoder.protocolFlags(), 3);
  EXPECT_EQ(decoder.deadline(), -1);
}

TEST(KeyDecoderTest, TheLatestProtocolAnswerGivesTheFlags) {
  struct Answers {
    std::string bytes;
    int flags;
  };
  // -1 stands for no answer, while an answer without a number counts as 0. Of several the last one
  // wins: 0 and then 3 leaves 3.
  const std::vector<Answers> cases = {
      {"", -1},
      {"\x1b[?u", 0},
      {"\x1b[?1u", 1},
      {"\x1b[?3u", 3},
      {"\x1b[?31u", 31},
      {"\x1b[?0uq\x1b[?3u", 3},  // the answer after the push, event types granted
      {"\x1b[?0u\x1b[?1u", 1},   // only disambiguation granted
      {"\x1b[?3u\x1b[?62;22c\x1b[3u", 3},
  };
  for (const Answers& c : cases) {
    SCOPED_TRACE(c.bytes.empty() ? "nothing" : c.bytes.substr(1));
    KeyDecoder decoder;
    Events out;
    decoder.feed(c.bytes, 0, out);
    EXPECT_EQ(decoder.protocolFlags(), c.flags);
    EXPECT_EQ(decoder.protocolOffered(), c.flags >= 0);
  }
}

TEST(KeyDecoderTest, OnlyTheProtocolReplyOffersTheProtocol) {
  // Near misses: the first three end in another letter than u, and the last ends in u but lacks
  // the question mark of an answer.
  for (const std::string& reply :
       {"\x1b[?62;22c"s, "\x1b[?2026;2$y"s, "\x1b[12;40R"s, "\x1b[1u"s}) {
    KeyDecoder decoder;
    Events out;
    decoder.feed(reply, 0, out);
    EXPECT_FALSE(decoder.protocolOffered()) << reply.substr(1);
  }
  KeyDecoder decoder;
  Events out;
  // Even flags of 0 show that the terminal knows the protocol. Both x must come through, with
  // nothing of the reply between them.
  decoder.feed("x\x1b[?0ux", 0, out);
  EXPECT_TRUE(decoder.protocolOffered());
  EXPECT_EQ(out, (Events{ch('x'), ch('x')}));
}

KeyEvent report(int row, int column) {
  KeyEvent e{KeyEvent::Kind::cursorReport, {}};
  e.row = row;
  e.column = column;
  return e;
}

TEST(KeyDecoderTest, AnAwaitedCursorReportIsTakenOnceAndNeverForAKey) {
  struct Read {
    std::string bytes;
    std::int64_t at;
  };
  struct ReportCase {
    const char* name;
    bool awaited;  // until 100 ms
    std::vector<Read> reads;
    Events expected;
  };
  // The wait ends with the first proper report or at 100 ms, whichever is sooner. Malformed
  // reports do not use it up: four of them go by and 2;4 is still taken. A report nobody waits for
  // is dropped, not typed.
  const std::vector<ReportCase> cases = {
      {"the answer", true, {{"\x1b[1;3R", 1 * ms}}, {report(1, 3)}},
      {"between keys", true, {{"a\x1b[1;2Rb", 1 * ms}}, {ch('a'), report(1, 2), ch('b')}},
      {"in two reads", true, {{"\x1b[12", 1 * ms}, {";40R", 2 * ms}}, {report(12, 40)}},
      {"only the first", true, {{"\x1b[1;3R\x1b[1;2R", 1 * ms}}, {report(1, 3)}},
      {"after F8 and Esc",
       true,
       {{"\x1b[19~\x1b", 1 * ms}, {"\x1b[1;3R", 50 * ms}},
       {f8, esc, report(1, 3)}},
      {"not one: one number, a marker, three numbers",
       true,
       {{"\x1b[5R\x1b[?1;3R\x1b[1;3;1R\x1b[;3R\x1b[2;4R", 1 * ms}},
       {report(2, 4)}},
      {"nobody asked (or xterm's Shift+F3)", false, {{"\x1b[1;2R\x1b[12;40R", 1 * ms}}, {}},
      {"too late", true, {{"\x1b[1;3R", 101 * ms}, {"\x1b[1;2R", 102 * ms}}, {}},
  };
  for (const ReportCase& c : cases) {
    SCOPED_TRACE(c.name);
    KeyDecoder decoder;
    if (c.awaited) decoder.awaitCursorReport(100 * ms);
    Events out;
    // There is no tick between reads: in "after F8 and Esc" the second read comes 49 ms after the
    // ESC, and feed() has to deliver Esc before it takes the report.
    for (const Read& read : c.reads) decoder.feed(read.bytes, read.at, out);
    decoder.tick(200 * ms, out);
    EXPECT_EQ(out, c.expected);
  }
}

TEST(KeyDecoderTest, LongSequencesAreCappedAndDropped) {
  // Leading zeros pad the parameter without changing its value, so 0...019~ is still F8. The total
  // must be at least 2 plus the tail's length, as the unsigned count of zeros would wrap below
  // that.
  const auto csi = [](std::size_t total, const std::string& tail) {
    // ESC [ 0...0 tail, total bytes long
    return "\x1b["s + std::string(total - 2 - tail.size(), '0') + tail;
  };
  // At the limit a sequence still counts; one byte past it, all of it is dropped up to its final
  // byte, which must not come out as typed. The x or u after it shows that decoding picks up
  // again. A control byte or a new ESC ends the dropped sequence early and is itself kept.
  const std::vector<Case> cases = {
      {"the longest kept", csi(KeyDecoder::maxPending, "19~"), {f8}},
      {"one byte more", csi(KeyDecoder::maxPending + 1, "19~") + "x", {ch('x')}},
      {"thousands of parameter bytes", csi(5000, "19;5~") + "x", {ch('x')}},
      {"ended by a key", csi(100, "\r"), {enter}},
      {"ended by another sequence", csi(100, "\x1b[A"), {up}},
      {"after ESC ESC", csi(100, "~").insert(0, 1, '\x1b') + "u", {ch('u')}},
      {"SS3", "\x1bO" + std::string(100, '5') + "Au", {ch('u')}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeyDecoder decoder;
    Events out;
    std::size_t most = 0;
    // Single bytes let pendingBytes() be read at every length, not just once a whole sequence has
    // been taken in.
    for (char b : c.bytes) {
      decoder.feed(std::string(1, b), 0, out);
      most = std::max(most, decoder.pendingBytes());
    }
    decoder.tick(KeyDecoder::sequenceWaitNanos, out);
    EXPECT_EQ(out, c.expected);
    EXPECT_LE(most, KeyDecoder::maxPending);
    EXPECT_EQ(decoder.deadline(), -1);
  }
}

}  // namespace
}  // namespace quorble
