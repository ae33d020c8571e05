#pragma once
// The memory budget of the pages' web process. WebKit looks at the process's private
// anonymous memory every kPollSeconds; past kReleaseAt of the budget it throws its
// caches away (a long text is shaped and laid out anew at the next key), past
// kCollectAt it also collects the pages' JavaScript garbage at once, and it does so
// again at every look for as long as the process stays past the line. So both lines
// sit above what the two pages hold at rest, the manager open on 10,000 prompts
// included (110-120 MB of anonymous memory, less as WebKit counts it), and what lies
// beyond them is the popup's garbage: each summon loads the whole library anew, which
// a hidden page keeps until collected. Each look reads the process's whole memory map,
// about 20 ms: every 5 s that was most of what an idle program spent.
namespace vellumo::shell::gtk::page_memory {

inline constexpr unsigned kBudgetMb = 150;
inline constexpr double kReleaseAt = 0.8;
inline constexpr double kCollectAt = 0.9;
inline constexpr double kPollSeconds = 30;

// The footprint in MB past which WebKit starts giving memory back.
inline constexpr double kReleaseLineMb = kBudgetMb * kReleaseAt;

}  // namespace vellumo::shell::gtk::page_memory
