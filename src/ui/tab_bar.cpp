#include "ui/tab_bar.hpp"

#include <string>

#include "ui/format.hpp"
#include "ui/palette.hpp"
#include "ui/tabs.hpp"

namespace scanner {

void write_tab_bar(const ViewState& view, tui::SpanSink& out) {
  const Tab active = tab_at(view.active_tab);
  for (std::size_t index = 0; index < LIVE_TAB_COUNT; ++index) {
    if (index > 0)
      out.add(" ", palette::PLAIN);
    const bool is_active = static_cast<std::size_t>(active) == index;
    out.add(joined("[", TAB_SPECS[index].label, "]").view(),
            is_active ? palette::ACTIVE_TAB : palette::INACTIVE_TAB);
  }
  out.add(" ", palette::PLAIN);
  out.add(AFTER_HOURS_LABEL,
          active == Tab::AfterHours ? palette::ACTIVE_AFTER_HOURS_TAB : palette::INACTIVE_TAB);
  // The search text is the user's, of any length: a string of its own.
  if (view.search_mode) {
    out.add("  ", palette::PLAIN);
    // The "_" marks where typing goes; the terminal's own cursor stays hidden.
    out.add("Search: " + view.search_text + "_", palette::SEARCH_ENTRY);
  } else if (!view.search_text.empty()) {
    out.add("  ", palette::PLAIN);
    out.add("Filter: " + view.search_text, palette::SEARCH_FILTER);
  }
}

void draw_tab_bar(const MarketState& state, tui::Rect area, tui::Buffer& buffer) {
  tui::LineWriter row(area, buffer);
  write_tab_bar(state.view, row);
}

}  // namespace scanner
