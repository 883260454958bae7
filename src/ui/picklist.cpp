// The scrolling list chooser of the area, link, network and AKA lists.
#include <algorithm>

#include "platform/keyboard.h"
#include "ui/input.h"
#include "ui/windows.h"

namespace {

struct List {
  int row, col;
  const std::vector<std::string>& entries;
  std::string_view blank;
  int height;
  int& top;
  int& current;
  int n() const { return static_cast<int>(entries.size()); }
  bool Visible(int entry) const { return entry >= top && entry < top + height && entry <= n(); }
};

void DrawRow(const List& list, int i) {
  int entry = list.top + i;
  if (entry >= 1 && entry <= list.n())
    PrintAt(list.row + i, list.col, list.entries[static_cast<size_t>(entry - 1)],
            entry == list.current ? 15 : 23);
  else
    PrintAt(list.row + i, list.col, list.blank, 23);
}

void DrawAll(const List& list) {
  for (int i = 0; i < list.height; ++i) DrawRow(list, i);
}

// Moves the highlight to a visible entry, redrawing only the two rows.
void MoveHighlight(List& list, int entry) {
  int old = list.current;
  list.current = entry;
  if (list.Visible(old)) DrawRow(list, old - list.top);
  DrawRow(list, entry - list.top);
}

// The small letter of a key or an entry's character (a-z only).
unsigned char Small(char c) {
  unsigned char b = static_cast<unsigned char>(c);
  return b >= 'A' && b <= 'Z' ? static_cast<unsigned char>(b - 'A' + 'a') : b;
}

char ExitCharOf(const std::string& key) {
  if (key == keys::kEnter) return '\r';
  if (key == keys::kAltE) return 'E';
  if (key == keys::kIns) return '0';
  if (key == keys::kDel) return ',';
  if (key == keys::kEsc) return '\x1b';
  return 0;
}

bool LetterOrDigit(const std::string& key) {
  if (key.size() != 1) return false;
  char c = key[0];
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

void Home(List& list) {
  if (list.current <= 1) return;
  if (list.top == 1) {
    MoveHighlight(list, 1);
  } else {
    list.top = list.current = 1;
    DrawAll(list);
  }
}

}  // namespace

int PickList(int row, int col, const std::vector<std::string>& entries, std::string_view blank,
             int height, std::string& exitSet, int& top, int& current, int letterColumn) {
  List list{row, col, entries, blank, height, top, current};
  const int n = list.n();
  size_t width = blank.size();
  for (const std::string& entry : entries) width = std::max(width, entry.size());
  CheckRegion("PickList", row, col, row + std::max(height, 1) - 1,
              col + static_cast<int>(width) - 1);
  DrawAll(list);
  for (;;) {
    std::string key = GetKey();
    const int lastVisible = top + height - 1;
    if (key == keys::kHome) {
      Home(list);
    } else if (key == keys::kEnd) {
      if (n <= lastVisible) {
        if (n >= 1 && current != n) MoveHighlight(list, n);
      } else {
        int offset = current - top;
        current = n;
        top = n - offset;
        DrawAll(list);
      }
    } else if (key == keys::kPgDn) {
      if (n <= lastVisible) {
        if (n >= 1 && current != n) MoveHighlight(list, n);
      } else {
        int step = std::min(height, n - lastVisible);
        top += step;
        current += step;
        DrawAll(list);
      }
    } else if (key == keys::kPgUp) {
      if (top == 1) {
        Home(list);
      } else {
        if (top > height) {
          top -= height;
          current -= height;
        } else {
          current = current - top + 1;
          top = 1;
        }
        DrawAll(list);
      }
    } else if (key == keys::kUp) {
      if (current > 1) {
        if (current == top) {
          --current;
          --top;
          DrawAll(list);
        } else {
          MoveHighlight(list, current - 1);
        }
      }
    } else if (key == keys::kDown) {
      if (current < n) {
        if (current - top == height - 1) {
          ++current;
          ++top;
          DrawAll(list);
        } else {
          MoveHighlight(list, current + 1);
        }
      }
    } else if (char exit = ExitCharOf(key); exit != 0) {
      if (exitSet.find(exit) != std::string::npos) {
        exitSet = std::string(1, exit);
        return current;
      }
    } else if (LetterOrDigit(key) &&
               (exitSet.find('!') != std::string::npos || exitSet.find('@') != std::string::npos)) {
      const unsigned char wanted = Small(key[0]);
      int found = 0, laterAfter = 0, laterUpTo = 0;
      auto look = [&](int entry, int& later) {
        const std::string& text = entries[static_cast<size_t>(entry - 1)];
        if (letterColumn < 1 || static_cast<size_t>(letterColumn) > text.size()) return;
        unsigned char c = Small(text[static_cast<size_t>(letterColumn - 1)]);
        if (c == wanted && found == 0) found = entry;
        if (c > wanted && later == 0) later = entry;
      };
      for (int e = current + 1; e <= n; ++e) look(e, laterAfter);
      for (int e = 1; e <= current && e <= n; ++e) look(e, laterUpTo);

      int target = found;
      if (found != 0 && exitSet.find('!') != std::string::npos) {
        if (!list.Visible(found)) top = std::max(1, found - (current - top));
        current = found;
        exitSet = "!";
        return current;
      }
      if (target == 0 && exitSet.find('@') != std::string::npos)
        target = laterAfter != 0 ? laterAfter : laterUpTo;
      if (target != 0 && target != current) {
        if (list.Visible(target)) {
          MoveHighlight(list, target);
        } else {
          top = std::max(1, target - (current - top));
          current = target;
          DrawAll(list);
        }
      }
    }
  }
}
