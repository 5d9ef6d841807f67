// A stand-in for the desktop host's bridge, set up from the page address's query: what the
// title bar's commands answer, and a record of every command and window operation called.
//   stored   the titlebar setting (a mode, or "fail")      default  "1", "0" or "fail"
//   layout, style, radius (numbers), icons ("png" or "svg"), appearance ("fail"), install ("fail")
(() => {
  const query = new URLSearchParams(location.search);
  const calls = [];
  window.desktopCalls = calls;
  window.fakeMaximized = false;
  const handlers = { resized: [], focusChanged: [] };
  window.fireWindowEvent = (kind, payload) => {
    for (const handler of handlers[kind]) handler({ event: kind, payload });
  };
  const PNG = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAABAAAAAQCAYAAAAf8/9hAAAAJ0lEQVR42mNkYPhfz0AEYBxVSF+F/4lXyEhXhYxDwYVDwoVDwoUA8gQCEeE9sr4AAAAASUVORK5CYII=';
  const refuse = (text) => Promise.reject(text);

  function appearance() {
    const answer = { platform: 'linux', style: query.get('style') || 'adwaita', layout: query.has('layout') ? query.get('layout') : ':minimize,maximize,close', icons: {} };
    if (query.has('radius')) answer.cornerRadius = Number(query.get('radius'));
    else if (answer.style === 'adwaita') answer.cornerRadius = 12;
    if (query.get('icons') === 'png') answer.icons = { close: PNG, minimise: PNG };
    if (query.get('icons') === 'svg') answer.icons = { close: 'data:image/svg+xml;base64,PHN2Zz48L3N2Zz4=' };
    return answer;
  }

  const commands = {
    get_setting: (args) => {
      if (args.key !== 'titlebar') return refuse('That setting cannot be read.');
      const stored = query.get('stored');
      return stored === 'fail' ? refuse('The settings file could not be read.') : Promise.resolve(stored || null);
    },
    set_setting: () => Promise.resolve(null),
    titlebar_default: () => {
      const answer = query.get('default') || '1';
      return answer === 'fail' ? refuse('No such command.') : Promise.resolve(answer === '1');
    },
    titlebar_appearance: () => (query.get('appearance') === 'fail' ? refuse('No appearance.') : Promise.resolve(appearance())),
    titlebar_install: () => (query.get('install') === 'fail' ? refuse('The window could not be reached.') : Promise.resolve(null)),
  };

  const op = (name, answer = () => null) => (...args) => {
    calls.push(args.length ? `${name}(${JSON.stringify(args)})` : name);
    return Promise.resolve(answer());
  };
  const win = {
    minimize: op('minimize'),
    toggleMaximize: op('toggleMaximize'),
    close: op('close'),
    startDragging: op('startDragging'),
    isMaximized: () => Promise.resolve(window.fakeMaximized),
    onResized: (handler) => { handlers.resized.push(handler); return Promise.resolve(() => {}); },
    onFocusChanged: (handler) => { handlers.focusChanged.push(handler); return Promise.resolve(() => {}); },
  };
  window.__DESKTOP__ = {
    core: {
      invoke: (name, args = {}) => {
        calls.push(name === 'set_setting' ? `${name}(${JSON.stringify(args)})` : name);
        return commands[name] ? commands[name](args) : refuse('No such command.');
      },
    },
    window: win,
  };
})();
