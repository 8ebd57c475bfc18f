/*
 * Adapts libvterm to the test terminal interface. feed() pushes program output into the emulator,
 * which calls back into the object for cursor properties, bells and replies, while cell() and
 * cursor() query its state on demand. Rows and columns are 1-based outside and 0-based in
 * libvterm, so both queries convert.
 */
#include "support/posix/vterm_terminal.h"

#include <vterm.h>

namespace support {
namespace {

// Returns 1 for a property it stored and 0 for one it does not handle.
int set_property(VTermProp prop, VTermValue* value, void* user) {
  auto* t = static_cast<VtermTerminal*>(user);
  switch (prop) {
    case VTERM_PROP_CURSORVISIBLE:
      t->visible_ = value->boolean;
      break;
    case VTERM_PROP_CURSORBLINK:
      t->blinking_ = value->boolean;
      break;
    case VTERM_PROP_CURSORSHAPE:
      t->shape_ = value->number;
      break;
    default:
      return 0;
  }
  return 1;
}

void reply(const char* bytes, std::size_t size, void* user) {
  auto* t = static_cast<VtermTerminal*>(user);
  if (t->on_reply) t->on_reply(std::string_view(bytes, size));
}

int ring(void* user) {
  ++static_cast<VtermTerminal*>(user)->bells_;
  return 1;
}

const VTermScreenCallbacks callbacks = {
    .damage = nullptr,
    .moverect = nullptr,
    .movecursor = nullptr,
    .settermprop = set_property,
    .bell = ring,
    .resize = nullptr,
    .sb_pushline = nullptr,
    .sb_popline = nullptr,
};

// The default colour is tested first and becomes -1; palette colours keep their index.
int color(const VTermColor& c, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
  if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
  return -2;  // a colour the program never sends
}

}  // namespace

VtermTerminal::VtermTerminal(int rows, int columns) : vt_(vterm_new(rows, columns)) {
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  // The callbacks are installed before the reset below, so properties reported during it already
  // reach this object.
  vterm_screen_set_callbacks(screen_, &callbacks, this);
  vterm_output_set_callback(vt_, reply, this);
  // Makes bold text in colours 0-7 appear in 8-15.
  vterm_state_set_bold_highbright(vterm_obtain_state(vt_), 1);
  vterm_screen_reset(screen_, 1);
}

VtermTerminal::~VtermTerminal() { vterm_free(vt_); }

void VtermTerminal::feed(std::string_view bytes) {
  vterm_input_write(vt_, bytes.data(), bytes.size());
  vterm_screen_flush_damage(screen_);
}

TermCell VtermTerminal::cell(int row, int column) const {
  VTermScreenCell c;
  // cell(1, 1) reads libvterm's position 0, 0.
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &c);
  TermCell out;
  // A cell never written holds 0 and reads as a space; combining characters after the first are
  // dropped.
  out.ch = c.chars[0] == 0 ? U' ' : static_cast<char32_t>(c.chars[0]);
  out.fg = color(c.fg, true);
  out.bg = color(c.bg, false);
  out.bold = c.attrs.bold;
  out.blink = c.attrs.blink;
  return out;
}

TermCursor VtermTerminal::cursor() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  TermCursor out;
  out.row = pos.row + 1;
  out.column = pos.col + 1;
  out.visible = visible_;
  // DECSCUSR numbers: 1/2 block, 3/4 underline (blinking/steady).
  if (shape_ == VTERM_PROP_CURSORSHAPE_UNDERLINE)
    out.shape = blinking_ ? 3 : 4;
  else if (shape_ == VTERM_PROP_CURSORSHAPE_BLOCK)
    out.shape = blinking_ ? 1 : 2;
  // Any other shape, such as a bar, leaves the shape TermCursor starts with.
  return out;
}

}  // namespace support
