#include "sim/market_generator.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <string_view>
#include <unordered_set>
#include <utility>

namespace scanner::sim {

namespace {

constexpr std::array<std::string_view, 12> SECTORS = {"Technology",
                                                      "Health Care",
                                                      "Financials",
                                                      "Consumer Discretionary",
                                                      "Consumer Staples",
                                                      "Energy",
                                                      "Industrials",
                                                      "Materials",
                                                      "Utilities",
                                                      "Real Estate",
                                                      "Communication Services",
                                                      "Miscellaneous"};

constexpr std::array<std::string_view, 24> NAME_STEMS = {
    "Apex",    "Blue Ridge", "Cascade",  "Delta", "Evergreen", "Frontier",  "Granite",  "Harbor",
    "Ion",     "Juniper",    "Keystone", "Lumen", "Meridian",  "Northstar", "Orion",    "Pinnacle",
    "Quantum", "Redwood",    "Summit",   "Titan", "Unity",     "Vertex",    "Westport", "Zenith"};

constexpr std::array<std::string_view, 16> NAME_TRADES = {
    "Bio",       "Therapeutics", "Energy",  "Networks", "Semiconductor", "Pharma",
    "Mining",    "Logistics",    "Capital", "Foods",    "Robotics",      "Media",
    "Materials", "Software",     "Power",   "Realty"};

constexpr std::array<std::string_view, 6> NAME_FORMS = {"Inc.", "Corp.", "Holdings",
                                                        "Ltd.", "Group", "Co."};

// Regular trading hours last 390 minutes.
constexpr double MINUTES_PER_SESSION = 390.0;
// Session time per step of a symbol. At the simulator's default pace a symbol
// moves every six seconds or so, so its session runs at about the speed of a
// real one.
constexpr double MINUTES_PER_STEP = 0.1;

double round_price(double price) {
  // Sub-dollar stocks trade in hundredths of a cent.
  const double scale = price < 1.0 ? 10000.0 : 100.0;
  return std::max(std::round(price * scale) / scale, 1.0 / scale);
}

// Feeds send figures rounded for display, not full-precision doubles.
double round_to_hundredths(double value) {
  return std::round(value * 100.0) / 100.0;
}

double percent_change(double from, double to) {
  return round_to_hundredths((to - from) / from * 100.0);
}

template <std::size_t N>
std::string_view pick(Random& random, const std::array<std::string_view, N>& words) {
  return words[random.below(N)];
}

std::string make_ticker(Random& random) {
  // Mostly three and four letters, as on the exchanges.
  constexpr std::array<std::size_t, 10> LENGTHS = {1, 2, 3, 3, 3, 4, 4, 4, 4, 5};
  std::string ticker(LENGTHS[random.below(LENGTHS.size())], 'A');
  for (auto& letter : ticker)
    letter = static_cast<char>('A' + random.below(26));
  return ticker;
}

std::string make_company_name(Random& random) {
  std::string name(pick(random, NAME_STEMS));
  if (random.chance(0.7)) {
    name += ' ';
    name += pick(random, NAME_TRADES);
  }
  name += ' ';
  name += pick(random, NAME_FORMS);
  return name;
}

}  // namespace

std::uint64_t Random::next() noexcept {
  std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

std::uint64_t Random::below(std::uint64_t bound) noexcept {
  // The modulo bias is below 2^-40 for any bound a market needs.
  return next() % bound;
}

double Random::unit() noexcept {
  return static_cast<double>(next() >> 11) * 0x1.0p-53;
}

double Random::log_uniform(double low, double high) noexcept {
  return std::exp(uniform(std::log(low), std::log(high)));
}

double Random::normal() noexcept {
  // Box-Muller; 1 - unit() is never zero.
  const double radius = std::sqrt(-2.0 * std::log(1.0 - unit()));
  return radius * std::cos(2.0 * 3.14159265358979323846 * unit());
}

MarketGenerator::MarketGenerator(std::uint64_t seed, std::size_t symbol_count) : random_(seed) {
  session_.market_move = random_.normal() * 0.5;
  session_.minutes_open = random_.uniform(30.0, 300.0);
  for (std::size_t i = 0; i < SECTORS.size(); ++i)
    session_.sector_moves.push_back(random_.normal() * 0.8);
  symbol_count = std::min(symbol_count, MAX_SYMBOLS);
  rows_.reserve(symbol_count);
  walks_.reserve(symbol_count);
  std::unordered_set<std::string> tickers;
  while (rows_.size() < symbol_count) {
    auto ticker = make_ticker(random_);
    if (!tickers.insert(ticker).second)
      continue;
    Walk walk{};
    rows_.push_back(new_row(std::move(ticker), walk));
    walks_.push_back(walk);
  }
  order_.resize(symbol_count);
  std::iota(order_.begin(), order_.end(), std::size_t{0});
}

SymbolRow MarketGenerator::new_row(std::string sym, Walk& walk) {
  // Size first, as on a real exchange: a median company is worth about a
  // billion, one in a hundred more than two hundred billion. Bigger companies
  // tend to have higher share prices and to trade a smaller part of their
  // shares a day (a median company about 0.4%).
  // A normal deviate, capped so that no company passes about four trillion.
  const double size = std::min(random_.normal(), 3.9);
  const double market_cap = std::pow(10.0, 9.1 + 0.9 * size);
  walk.previous_close = round_price(
      std::clamp(std::pow(10.0, 1.3 + 0.5 * size + 0.4 * random_.normal()), 0.2, 3000.0));
  walk.shares_outstanding = std::round(market_cap / walk.previous_close);
  walk.average_volume = std::round(walk.shares_outstanding *
                                   std::pow(10.0, -2.4 - 0.15 * size + 0.3 * random_.normal()));
  walk.minutes_open = session_.minutes_open;

  SymbolRow row;
  row.sym = std::move(sym);
  if (!random_.chance(0.03))
    row.name = make_company_name(random_);
  const std::size_t sector = random_.below(SECTORS.size());
  if (!random_.chance(0.04))
    row.sector = std::string(SECTORS[sector]);

  // Most symbols follow their market and sector within a few percent; a
  // handful move hard on news, mostly up, on many times their usual volume.
  double day_move = session_.market_move + session_.sector_moves[sector] + random_.normal() * 1.5;
  walk.activity = std::exp(random_.normal() * 0.35);
  const bool mover = random_.chance(0.015);
  if (mover) {
    day_move =
        random_.chance(0.7) ? random_.log_uniform(8.0, 80.0) : -random_.log_uniform(8.0, 45.0);
    walk.activity = random_.log_uniform(3.0, 15.0);
  }
  // Part of the move happened overnight: that is the gap.
  const double gap = day_move * random_.uniform(0.2, 0.7) + random_.normal() * 0.3;
  const double open = round_price(walk.previous_close * (1.0 + gap / 100.0));
  walk.level = walk.previous_close * (1.0 + day_move / 100.0);
  row.last = round_price(walk.level * (1.0 + random_.normal() * 0.003));

  // A minority trade at their high of the day and keep breaking it, rising
  // symbols and strong risers most of all; the rest sit below their high.
  const bool at_high = row.last >= open &&
                       random_.chance(mover && day_move > 0 ? 0.6 : (day_move > 0 ? 0.25 : 0.03));
  if (at_high) {
    row.hod = row.last;
    row.hodc = static_cast<std::uint32_t>(1 + random_.below(mover ? 30 : 8));
  } else {
    const double below_high = 1.0 + std::abs(random_.normal()) * 2.5;  // percent
    row.hod = std::max(open, round_price(row.last * (1.0 + below_high / 100.0)));
    row.hodc = 0;
  }
  if (!random_.chance(0.05))
    row.gap = percent_change(walk.previous_close, open);
  const double session_share = walk.minutes_open / MINUTES_PER_SESSION;
  row.vol = std::max<std::int64_t>(
      1, static_cast<std::int64_t>(walk.average_volume * session_share * walk.activity *
                                   std::exp(random_.normal() * 0.15)));
  if (!random_.chance(0.08)) {
    row.float_shares =
        static_cast<std::int64_t>(walk.shares_outstanding * random_.uniform(0.3, 1.0));
  }
  if (!random_.chance(0.05))
    row.mcap = std::round(walk.shares_outstanding * row.last);
  row.tc = row.vol / static_cast<std::int64_t>(50 + random_.below(400));
  move(row, walk);
  return row;
}

// One step of the walk: a small price move that keeps near the day's level,
// some more trading at the symbol's pace, and every figure that follows from
// them.
void MarketGenerator::move(SymbolRow& row, Walk& walk) {
  const double pull_to_level = 0.05 * (walk.level - row.last) / row.last;
  row.last = round_price(row.last * (1.0 + pull_to_level + random_.normal() * 0.0012));
  if (row.last > row.hod) {
    row.hod = row.last;
    ++row.hodc;
  }
  const double per_step =
      walk.average_volume / MINUTES_PER_SESSION * MINUTES_PER_STEP * walk.activity;
  const auto traded = static_cast<std::int64_t>(per_step * std::exp(random_.normal() * 0.5));
  row.vol += traded;
  row.tc += 1 + traded / static_cast<std::int64_t>(50 + random_.below(400));
  walk.minutes_open = std::min(walk.minutes_open + MINUTES_PER_STEP, MINUTES_PER_SESSION);
  row.vpm = static_cast<std::int64_t>(static_cast<double>(row.vol) / walk.minutes_open);
  row.dvol = std::round(row.last * static_cast<double>(row.vol));
  const double expected_so_far = walk.average_volume * walk.minutes_open / MINUTES_PER_SESSION;
  if (!random_.chance(0.02))
    row.rvol = round_to_hundredths(static_cast<double>(row.vol) / expected_so_far);
  if (!random_.chance(0.02))
    row.chg = percent_change(walk.previous_close, row.last);
  if (row.mcap)
    row.mcap = std::round(walk.shares_outstanding * row.last);
}

Update MarketGenerator::step(std::size_t count) {
  count = std::min(count, rows_.size());
  Update update;
  update.symbols.reserve(count);
  // A partial Fisher-Yates shuffle picks `count` distinct symbols.
  for (std::size_t i = 0; i < count; ++i) {
    std::swap(order_[i], order_[i + random_.below(order_.size() - i)]);
    const std::size_t index = order_[i];
    move(rows_[index], walks_[index]);
    update.symbols.push_back(rows_[index]);
  }
  return update;
}

AfterHoursGainers MarketGenerator::after_hours(std::size_t count) {
  count = std::min(count, rows_.size());
  AfterHoursGainers gainers;
  gainers.symbols.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    std::swap(order_[i], order_[i + random_.below(order_.size() - i)]);
    const SymbolRow& row = rows_[order_[i]];
    AhRow mover;
    mover.sym = row.sym;
    mover.name = row.name;
    mover.prev = row.last;
    mover.last = round_price(row.last * (1.0 + random_.log_uniform(0.005, 0.6)));
    mover.chg = percent_change(mover.prev, mover.last);
    mover.vol = static_cast<std::int64_t>(random_.log_uniform(500.0, 2e6));
    mover.dvol = std::round(mover.last * static_cast<double>(mover.vol));
    gainers.symbols.push_back(std::move(mover));
  }
  std::stable_sort(gainers.symbols.begin(), gainers.symbols.end(),
                   [](const AhRow& a, const AhRow& b) { return a.chg > b.chg; });
  return gainers;
}

}  // namespace scanner::sim
