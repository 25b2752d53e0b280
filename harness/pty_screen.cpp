/*
 * Keeps a libvterm screen in step with what a program writes on its pty, and waits for things to
 * appear there. Output is read in pumpOnce alone, which stores it with its arrival time and passes
 * it through feed to libvterm and the open watches. The getters therefore show the state of the
 * last pump, and every wait is a loop around pumpOnce. Typed keys go the other way, through
 * answers_ and link_ to the child. start has to come before any use of the screen.
 */
#include "harness/pty_screen.h"

#include <poll.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <iomanip>
#include <sstream>
#include <stdexcept>

#include "console/cp437.h"

namespace quorble::harness {

namespace {

// The PC order has blue as bit 0 and red as bit 2, ANSI the reverse: 1 becomes 4, 3 becomes 6, and
// 0, 2, 5 and 7 stay.
constexpr std::array<int, 8> kAnsiOfPc{0, 4, 2, 6, 1, 5, 3, 7};

constexpr std::array<std::array<int, 3>, 16> kCgaPalette{{
    {0x00, 0x00, 0x00},
    {0x00, 0x00, 0xAA},
    {0x00, 0xAA, 0x00},
    {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00},
    {0xAA, 0x00, 0xAA},
    {0xAA, 0x55, 0x00},
    {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55},
    {0x55, 0x55, 0xFF},
    {0x55, 0xFF, 0x55},
    {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55},
    {0xFF, 0x55, 0xFF},
    {0xFF, 0xFF, 0x55},
    {0xFF, 0xFF, 0xFF},
}};

// Indexed colours below 16 are mapped by number, whatever RGB libvterm gives them. The others are
// turned into RGB and have to equal a palette entry exactly, or they count as kOtherColour. colour
// is a copy, so the conversion leaves the cell alone.
int pcColourOf(const VTermScreen* screen, VTermColor colour, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) {
    return kDefaultColour;
  }
  if (VTERM_COLOR_IS_INDEXED(&colour) && colour.indexed.idx < 16) {
    int ansi = colour.indexed.idx;
    return ansiIndexOfPcColour(ansi);  // the map is its own inverse
  }
  vterm_screen_convert_color_to_rgb(screen, &colour);
  return pcColourOfRgb(colour.rgb.red, colour.rgb.green, colour.rgb.blue);
}

}  // namespace

// libvterm calls back into the screen object through these.
struct PtyScreenCallbacks {
  // libvterm's own replies to the program's queries arrive here and are handed to answers_, not
  // written to the pty directly.
  static void output(const char* bytes, size_t len, void* user) {
    static_cast<PtyScreen*>(user)->answers_.screenAnswered(std::string_view(bytes, len));
  }
  static int setTermProp(VTermProp prop, VTermValue* value, void* user) {
    auto* self = static_cast<PtyScreen*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) self->cursorVisible_ = value->boolean != 0;
    if (prop == VTERM_PROP_ALTSCREEN) self->altScreen_ = value->boolean != 0;
    return 1;
  }
};

namespace {
// The slots go by position and the fourth is the one for terminal properties; libvterm skips those
// that are null.
const VTermScreenCallbacks kScreenCallbacks = {
    nullptr, nullptr, nullptr, &PtyScreenCallbacks::setTermProp, nullptr, nullptr, nullptr, nullptr,
};
}  // namespace

int ansiIndexOfPcColour(int pc) {
  // The low three bits are mapped and the bright bit is kept: 12 gives 1 + 8 = 9.
  return kAnsiOfPc[pc & 7] + (pc & 8);
}

int pcColourOfRgb(int red, int green, int blue) {
  for (int i = 0; i < 16; ++i) {
    if (kCgaPalette[i] == std::array<int, 3>{red, green, blue}) return i;
  }
  return kOtherColour;
}

PtyScreen::PtyScreen()
    : link_([this](std::string_view bytes) { child_.write(bytes); }),
      answers_([this](std::string_view bytes) { link_.send(bytes); },
               [this](int row, int col) -> std::optional<char32_t> {
                 // cell throws outside the screen, so a place off the screen is answered with
                 // nothing instead.
                 if (row < 1 || row > rows_ || col < 1 || col > cols_) return std::nullopt;
                 return cell(row, col).code;
               }) {}

PtyScreen::~PtyScreen() {
  // The program is ended first, while the screen it was drawing on still exists.
  child_.kill();
  if (vt_) vterm_free(vt_);
}

Clock::time_point PtyScreen::start(const std::string& binary, const StartOptions& options) {
  // Checked before anything is built, so a refused second start leaves the running program's
  // screen as it was.
  if (child_.started()) throw std::logic_error("PtyScreen::start: a program is already running");
  rows_ = options.rows;
  cols_ = options.cols;

  vt_ = vterm_new(rows_, cols_);
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, &PtyScreenCallbacks::output, this);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_enable_altscreen(screen_, options.alternateScreen ? 1 : 0);
  ignoreAlternateScreen_ = !options.alternateScreen;
  // Set before the reset, so that the properties the reset reports already reach cursorVisible_
  // and altScreen_.
  vterm_screen_set_callbacks(screen_, &kScreenCallbacks, this);
  vterm_screen_reset(screen_, 1);
  answers_.useOptions(options);
  link_.useOptions(options);
  return child_.start(binary, options);
}

bool PtyScreen::waitForRawMode(milliseconds within) {
  auto deadline = Clock::now() + within;
  for (;;) {
    // The mode is looked at before closed_ and the deadline, so a program already in raw mode
    // passes even with no time given.
    if (!modeNow().canonical()) return true;
    if (closed_ || Clock::now() >= deadline) return false;
    // The mode change itself makes no event to wait for: look again every few milliseconds.
    pumpOnce(std::min(deadline, Clock::now() + milliseconds(5)));
  }
}

bool PtyScreen::sendKeys(std::string_view bytes, milliseconds rawWithin, bool waitForRaw) {
  // In canonical mode the terminal would hold the keys back until Enter. On false nothing has been
  // typed.
  if (waitForRaw && !waitForRawMode(rawWithin)) return false;
  answers_.typed(bytes);
  return true;
}

bool PtyScreen::waitForLinkIdle(milliseconds within) {
  const auto deadline = Clock::now() + within;
  while (!link_.empty()) {
    if (closed_ || Clock::now() >= deadline) return false;
    // Bytes leave the link only while pumping, so this also reads and draws whatever the program
    // writes meanwhile.
    pumpOnce(deadline);
  }
  return true;
}

bool PtyScreen::changeLink(const LinkOptions& options, milliseconds within) {
  const bool delivered = waitForLinkIdle(within);
  // The new options apply even when the old bytes did not all go out in time; the result tells
  // which it was.
  link_.useOptions(options);
  return delivered;
}

// One step of every wait: a single poll and at most one read. True means that the caller may go on
// pumping; false that the deadline came, poll failed or nothing is left to wait for.
bool PtyScreen::pumpOnce(Clock::time_point deadline) {
  const bool reading = !closed_ && child_.master() >= 0;
  const bool watching = child_.endFd() >= 0;
  if (!reading && !watching) return false;
  // A byte on its way over a slow link goes when it is due, between the reads.
  if (reading) link_.deliverDue(Clock::now());
  const std::optional<Clock::time_point> byteDue = reading ? link_.nextDue() : std::nullopt;
  const bool forTheLink = byteDue && *byteDue < deadline;
  // poll ignores a negative descriptor, so a closed master or a program already reaped drops out
  // of the wait.
  pollfd fds[2] = {{reading ? child_.master() : -1, POLLIN, 0}, {child_.endFd(), POLLIN, 0}};
  const int ready = poll(fds, 2, remainingMs(forTheLink ? *byteDue : deadline));
  if (ready < 0 && errno == EINTR) return true;
  // The timeout was the link's and not the caller's, so it counts as progress.
  if (ready == 0 && forTheLink) {
    link_.deliverDue(Clock::now());
    return true;
  }
  if (ready <= 0) return false;
  // The end may be seen while output is still waiting in the pty, so noting it does not stop the
  // reading.
  if (fds[1].revents & POLLIN) child_.noteEnd();
  if (fds[0].revents == 0) return true;
  char buffer[65536];
  const ssize_t n = read(child_.master(), buffer, sizeof buffer);
  const Clock::time_point arrived = Clock::now();
  if (n > 0) {
    output_.append(buffer, static_cast<size_t>(n));
    // The mark holds the total length after this read, which is what arrivalOf searches.
    reads_.push_back(ReadMark{arrived, output_.size()});
    feed(buffer, static_cast<size_t>(n), arrived);
    return true;
  }
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return true;
  // EIO (or end of file): the program closed its side, and all it wrote has been read.
  closed_ = true;
  closedAt_ = arrived;
  // With the output closed, the program's end may still be to come, and waitExit has to go on for
  // it.
  return watching;
}

void PtyScreen::feed(const char* bytes, size_t len, Clock::time_point arrived) {
  // answers_ gets the bytes as the program wrote them, before the switches of the alternate screen
  // are taken out.
  answers_.programWrote(std::string_view(bytes, len));
  std::string kept;
  if (ignoreAlternateScreen_) {
    kept.assign(bytes, len);
    for (std::string_view mode : {"\x1b[?1049h", "\x1b[?1049l"}) {
      for (size_t at; (at = kept.find(mode)) != std::string::npos;) kept.erase(at, mode.size());
    }
    bytes = kept.data();
    len = kept.size();
  }
  if (openWatches_ == 0) {
    vterm_input_write(vt_, bytes, len);
    return;
  }
  // Piece by piece, each ending just before an escape sequence, so a state that the same read
  // draws over is still seen.
  size_t start = 0;
  while (start < len) {
    // The search starts one byte on, so a piece that begins with an escape is not cut to nothing:
    // "ab", ESC, "[Hcd" is fed as "ab" and then the rest.
    const void* esc = std::memchr(bytes + start + 1, '\x1b', len - start - 1);
    size_t end = esc ? static_cast<size_t>(static_cast<const char*>(esc) - bytes) : len;
    vterm_input_write(vt_, bytes + start, end - start);
    checkWatches(arrived);
    start = end;
  }
}

void PtyScreen::checkWatches(Clock::time_point arrived) {
  for (auto& watch : watches_) {
    // A watch keeps its first sighting and is not asked again. openWatches_ counts those still
    // open, so feed can go back to whole reads at 0. A predicate must not call watchFor, which
    // would grow watches_ under this loop.
    if (!watch->at_ && watch->predicate_()) {
      watch->at_ = arrived;
      --openWatches_;
    }
  }
}

const Sighting& PtyScreen::watchFor(std::function<bool()> predicate) {
  auto watch = std::make_unique<Sighting>();
  watch->predicate_ = std::move(predicate);
  watches_.push_back(std::move(watch));
  ++openWatches_;
  // A state already on the screen is seen now, without waiting for more output.
  checkWatches(Clock::now());
  // The Sighting is on the heap, so the reference stays good when watches_ grows.
  return *watches_.back();
}

bool PtyScreen::waitFor(const std::function<bool()>& predicate, milliseconds within) {
  auto deadline = Clock::now() + within;
  for (;;) {
    // Asked before the deadline is checked, so it runs at least once and again after the last
    // pump.
    if (predicate()) return true;
    if (closed_ || Clock::now() >= deadline) return false;
    pumpOnce(deadline);
  }
}

bool PtyScreen::waitForText(int row, int col, std::string_view expected, milliseconds within) {
  return waitFor(
      [&] { return row <= rows_ && col <= cols_ && text(row, col).starts_with(expected); }, within);
}

bool PtyScreen::waitForTextAnywhere(std::string_view expected, milliseconds within) {
  return waitFor([&] { return contains(expected); }, within);
}

void PtyScreen::pumpFor(milliseconds duration) {
  auto deadline = Clock::now() + duration;
  while (!closed_ && Clock::now() < deadline) pumpOnce(deadline);
}

Clock::time_point PtyScreen::arrivalOf(std::size_t end) const {
  // The marks only grow, so the search can halve them. With reads ending at 100 and 250, end 100
  // gives the first, 101 the second, and anything past 250 the last. At least one read must have
  // been made.
  const auto read = std::lower_bound(reads_.begin(), reads_.end(), end,
                                     [](const ReadMark& r, std::size_t e) { return r.end < e; });
  return read == reads_.end() ? reads_.back().at : read->at;
}

ScreenCell PtyScreen::cell(int row, int col) const {
  if (!screen_ || row < 1 || row > rows_ || col < 1 || col > cols_) {
    throw std::out_of_range("PtyScreen::cell(" + std::to_string(row) + ", " + std::to_string(col) +
                            ") outside the screen");
  }
  VTermScreenCell raw{};
  // Rows and columns count from 1 here and from 0 in libvterm.
  vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &raw);
  ScreenCell result;
  result.code = raw.chars[0] == 0 ? U' ' : static_cast<char32_t>(raw.chars[0]);
  result.glyph.clear();
  if (raw.chars[0] == 0) {
    result.glyph.push_back(' ');
  } else {
    // A cell may hold a character with combining marks; the glyph gets them all, code only the
    // first.
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && raw.chars[i] != 0; ++i) {
      appendUtf8(result.glyph, static_cast<char32_t>(raw.chars[i]));
    }
  }
  result.fg = pcColourOf(screen_, raw.fg, true);
  result.bg = pcColourOf(screen_, raw.bg, false);
  result.bold = raw.attrs.bold != 0;
  result.blink = raw.attrs.blink != 0;
  result.reverse = raw.attrs.reverse != 0;
  return result;
}

// Has no range check of its own, unlike cell, so row and col must be on the screen.
std::string PtyScreen::glyphAt(int row, int col) const {
  VTermScreenCell raw{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &raw);
  if (raw.chars[0] == static_cast<uint32_t>(-1)) return {};  // right half of a wide glyph
  if (raw.chars[0] == 0) return " ";
  std::string glyph;
  for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && raw.chars[i] != 0; ++i) {
    appendUtf8(glyph, static_cast<char32_t>(raw.chars[i]));
  }
  return glyph;
}

// Only the glyphs, not the colours: the waits read text after every read of the pty.
std::string PtyScreen::text(int row, int col, int len) const {
  // A negative len reads to the end of the row; column 62 with len 13 reads 62 to 74, cut at the
  // screen's edge.
  int last = len < 0 ? cols_ : std::min(cols_, col + len - 1);
  std::string result;
  for (int c = col; c <= last; ++c) result += glyphAt(row, c);
  return result;
}

std::string PtyScreen::text40(int row, int c, int len) const {
  int last = len < 0 ? cols_ / 2 : std::min(cols_ / 2, c + len - 1);
  std::string result;
  // A 40-column character takes two screen columns and is read from the left one: c = 4 with len
  // 32 reads columns 7, 9, ... 69.
  for (int i = c; i <= last; ++i) result += glyphAt(row, 2 * i - 1);
  return result;
}

std::string PtyScreen::rowText(int row) const {
  std::string line = text(row);
  // On a blank row the search gives npos, and npos + 1 is 0, so the whole line is erased.
  line.erase(line.find_last_not_of(' ') + 1);
  return line;
}

bool PtyScreen::contains(std::string_view expected) const {
  for (int row = 1; row <= rows_; ++row) {
    // Each row is searched by itself, so a text that wraps onto the next row is not found.
    if (text(row).find(expected) != std::string::npos) return true;
  }
  return false;
}

std::string PtyScreen::dump() const {
  std::ostringstream out;
  out << "screen " << rows_ << "x" << cols_ << (altScreen_ ? ", alternate" : ", main")
      << (cursorVisible_ ? ", cursor shown" : ", cursor hidden") << " at " << cursorRow() << ","
      << cursorCol() << "\n";
  for (int row = 1; row <= rows_; ++row) {
    out << std::setw(2) << row << "|" << rowText(row) << "\n";
  }
  return out.str();
}

int PtyScreen::cursorRow() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.row + 1;
}

int PtyScreen::cursorCol() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.col + 1;
}

void PtyScreen::resize(int rows, int cols) {
  // Goes first because it throws when the master is closed, and the screen then keeps its old
  // size. The program's redraw is read only at a later pump, when libvterm has the new size.
  child_.resize(rows, cols);
  vterm_set_size(vt_, rows, cols);
  rows_ = rows;
  cols_ = cols;
}

void PtyScreen::hangUp() {
  child_.hangUp();
  // If the output had already ended, the earlier closedAt_ is kept.
  if (!closed_) {
    closed_ = true;
    closedAt_ = Clock::now();
  }
}

std::optional<ExitStatus> PtyScreen::waitExit(milliseconds within) {
  auto deadline = Clock::now() + within;
  // Waits for both the end of the output and the end of the program, so the last screen is
  // complete. If only the program ends in time its status is still returned; if it does not, the
  // result is empty.
  while ((!closed_ || !child_.status()) && Clock::now() < deadline && pumpOnce(deadline)) {
  }
  return child_.status();
}

}  // namespace quorble::harness
