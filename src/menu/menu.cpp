/*
 * Builds each row of the menu as a list of coloured runs and paints the rows from top to bottom.
 * menu_row lays out the outer frame and asks box_row for the inner 41 columns of rows 6 to 20;
 * draw_menu sends the runs to the console in order. The widths are counted by hand in the string
 * literals, so the runs of a row must add up to 48 columns, 17 to 64, or the right edge breaks.
 */
#include "menu/menu.h"

#include <string>
#include <vector>

#include "menu/clock.h"

namespace menu {
namespace {

// Code page 437's single-line box characters.
const std::string top_left = "\xDA", top_right = "\xBF", bottom_left = "\xC0",
                  bottom_right = "\xD9", horizontal = "\xC4", vertical = "\xB3", tee_left = "\xC3",
                  tee_right = "\xB4";

// Each box character is one byte, so `count` is both bytes and columns.
std::string line(int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += horizontal;
  return out;
}

struct Run {
  int foreground, background;
  std::string text;
};

// The renderer uses the low three bits of a background, so 12 becomes 4, red.
constexpr int frame_fg = 14, frame_bg = 12;  // shows yellow on red
constexpr int box_fg = 0, box_bg = 7;
constexpr int shadow_fg = 7, shadow_bg = 0;

struct Item {
  char key;
  int key_color;
  const char* verb;
  const char* label;
  int label_color;
};

// In the order of rows 10 to 18. Verb and label together take 31 columns, 7 + 24 for View and 8 +
// 23 for Print, which is why the View labels start with a space.
constexpr Item items[] = {
    {'A', 1, "]  View", " .......... PURGED USERS", 1},
    {'B', 6, "]  View", " ..... NEW USERS REPLIES", 6},
    {'C', 12, "]  View", " .......... HEYSYSOP LOG", 12},
    {'D', 4, "]  View", " ........... CALLERS LOG", 4},
    {'E', 9, "]  Print", ".......... PURGED USERS", 9},
    {'F', 14, "]  Print", "..... NEW USERS REPLIES", 14},
    {'G', 2, "]  Print", ".......... HEYSYSOP LOG", 2},
    {'H', 5, "]  Print", "........... CALLERS LOG", 5},
    {'I', 11, "]  View", " ............MAILERS LOG", 11},
};

// Columns 20-60 of rows 6 to 20: the inner box.
std::vector<Run> box_row(int row) {
  if (row == 6) return {{box_fg, box_bg, top_left + line(39) + top_right}};
  if (row == 7) return {{box_fg, box_bg, vertical + "   R U R A Z A D I  L O G S  M E N U   " + vertical}};
  if (row == 8) return {{box_fg, box_bg, tee_left + line(39) + tee_right}};
  if (row == 9) return {{box_fg, box_bg, vertical + std::string(39, ' ') + vertical}};
  if (row == 20) return {{box_fg, box_bg, bottom_left + line(39) + bottom_right}};
  if (row == 19)
    return {{box_fg, box_bg, vertical + " ["},
            {20, box_bg, "X"},
            {box_fg, box_bg, "]"},
            {4, box_bg, "  Exit"},
            {box_fg, box_bg, " Logs Menu  " + std::string(17, ' ') + vertical}};
  // Rows 10 to 18 are left here, so the index runs from 0 to 8; a row outside 6 to 20 would index
  // outside the table.
  const Item& item = items[row - 10];
  return {{box_fg, box_bg, vertical + " ["},
          {item.key_color, box_bg, std::string(1, item.key)},
          {box_fg, box_bg, item.verb},
          {item.label_color, box_bg, item.label},
          {box_fg, box_bg, "     " + vertical}};
}

std::vector<Run> menu_row(int row) {
  if (row == 4) return {{frame_fg, frame_bg, top_left + line(46) + top_right}};
  if (row == 5) return {{frame_fg, frame_bg, vertical + std::string(46, ' ') + vertical}};
  if (row == 22) return {{frame_fg, frame_bg, bottom_left + line(46) + bottom_right}};
  // The shadow under the box takes columns 21 to 61, one to the right of the box's 20 to 60.
  if (row == 21)
    return {{frame_fg, frame_bg, vertical + "   "},
            {shadow_fg, shadow_bg, std::string(41, ' ')},
            {frame_fg, frame_bg, "  " + vertical}};
  std::vector<Run> runs = {{frame_fg, frame_bg, vertical + "  "}};
  for (Run& run : box_row(row)) runs.push_back(std::move(run));
  // Row 6 gets no shadow cell, so the shadow starts one row below the box's top; from row 7 on it
  // fills column 61.
  if (row == 6)
    runs.push_back({frame_fg, frame_bg, "   " + vertical});
  else {
    runs.push_back({shadow_fg, shadow_bg, " "});
    runs.push_back({frame_fg, frame_bg, "  " + vertical});
  }
  return runs;
}

}  // namespace

void draw_menu(console::Console& console) {
  console.clear_screen();
  arm_clock(console);
  console.locate(1, 70);
  console.set_color(1, 0);
  console.put_line(console.date_text());
  for (int row = 4; row <= 22; ++row) {
    console.locate(row, 17);
    const std::vector<Run> runs = menu_row(row);
    for (std::size_t i = 0; i < runs.size(); ++i) {
      console.set_color(runs[i].foreground, runs[i].background);
      if (i + 1 < runs.size())
        console.put_text(runs[i].text);
      else
        console.put_line(runs[i].text);
    }
    if (row == 5) {
      // The build sets ZURORA_VERSION from the project's version, which the
      // Debian package carries too; this row and the exit screen's leave it
      // four columns.
      static_assert(sizeof ZURORA_VERSION - 1 == 4, "the version takes four columns");
      // Written over the blank frame row just painted, in the colours its last run left; 10 + 4 +
      // 4 characters fill columns 32 to 49.
      console.locate(5, 32);
      console.put_line("  Version " ZURORA_VERSION "    ");
    }
  }
  draw_clock(console);
}

}  // namespace menu
