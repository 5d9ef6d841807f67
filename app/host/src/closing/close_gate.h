#pragma once
// Whether the window may close yet. The page holds some changes back until it hears that it is
// going (a delete kept back for its Undo), and the toolkit ends the page with the window. So
// every request to close (the page's own button, the desktop's frame, its keys, the window
// manager) first asks the page and closes once it answers. The wait has a bound, so a page that
// hangs never keeps the window open, and a second request while the page is being asked is the
// person insisting: it closes at once.
namespace host {

// Kept for the whole run; the toolkit side calls it from the main loop only.
class CloseGate {
 public:
  enum class Step {
    close,  // let this request close the window
    ask,    // keep the window, ask the page and start the bound
  };

  // A request to close. `page_can_answer` is false when no page is there to ask (still
  // loading, or gone with its process).
  Step request(bool page_can_answer);

  // The page answered, or the bound ran out. True when the window should now be closed; an
  // answer nobody waits for (a second one, or one after the bound) closes nothing.
  bool settle();

  bool asking() const { return state_ == State::asking; }

 private:
  enum class State { open, asking, closing };
  State state_ = State::open;
};

// How long the page may take to answer.
inline constexpr unsigned kCloseWaitMs = 3000;

}  // namespace host
