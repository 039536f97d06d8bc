#include "ui/tab_bar.hpp"

#include <string>

#include "ui/palette.hpp"
#include "ui/tabs.hpp"

namespace scanner {

tui::Line tab_bar_line(const ViewState& view) {
  const Tab active = tab_at(view.active_tab);
  tui::Line line;
  for (std::size_t index = 0; index < LIVE_TAB_COUNT; ++index) {
    if (index > 0)
      line.spans.push_back({" ", palette::PLAIN});
    const bool is_active = static_cast<std::size_t>(active) == index;
    line.spans.push_back({"[" + std::string(TAB_SPECS[index].label) + "]",
                          is_active ? palette::ACTIVE_TAB : palette::INACTIVE_TAB});
  }
  line.spans.push_back({" ", palette::PLAIN});
  line.spans.push_back({std::string(AFTER_HOURS_LABEL), active == Tab::AfterHours
                                                            ? palette::ACTIVE_AFTER_HOURS_TAB
                                                            : palette::INACTIVE_TAB});
  if (view.search_mode) {
    line.spans.push_back({"  ", palette::PLAIN});
    // The "_" marks where typing goes; the terminal's own cursor stays hidden.
    line.spans.push_back({"Search: " + view.search_text + "_", palette::SEARCH_ENTRY});
  } else if (!view.search_text.empty()) {
    line.spans.push_back({"  ", palette::PLAIN});
    line.spans.push_back({"Filter: " + view.search_text, palette::SEARCH_FILTER});
  }
  return line;
}

void draw_tab_bar(const MarketState& state, tui::Rect area, tui::Buffer& buffer) {
  tui::render_line(tab_bar_line(state.view), area, buffer);
}

}  // namespace scanner
