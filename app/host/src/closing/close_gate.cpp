#include "app/host/src/closing/close_gate.h"

namespace host {

CloseGate::Step CloseGate::request(bool page_can_answer) {
  if (state_ == State::open && page_can_answer) {
    state_ = State::asking;
    return Step::ask;
  }
  // Once closing, every later request is the toolkit finishing it.
  state_ = State::closing;
  return Step::close;
}

bool CloseGate::settle() {
  if (state_ != State::asking) return false;
  state_ = State::closing;
  return true;
}

}  // namespace host
