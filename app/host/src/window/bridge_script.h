#pragma once
// The script injected at document start into the page's own documents.
namespace host {

// The name of the script message handler the bridge talks through.
inline constexpr const char* kBridgeHandler = "evrinpellam";
// The page-world function through which the host raises window events.
inline constexpr const char* kEventHook = "__DESKTOP_EVENT__";

// The event that asks the page before the window closes, and the window operation through
// which the page answers once it has sent what it held back.
inline constexpr const char* kCloseEvent = "closeRequested";
inline constexpr const char* kCloseAnswer = "closeReady";

const char* bridge_script();

}  // namespace host
