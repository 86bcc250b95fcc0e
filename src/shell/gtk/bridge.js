// Page half of the command bridge. The shell injects it into the app's own top-level documents
// before any page script runs, as `(<this expression>)({windowLabel, assetBase, key, renderer})`. Every
// frame can post to the message handler; the key, held only here, marks the calls of the top-level page.
(function installBridge(config) {
  "use strict";

  // The engine injects this once the root element exists, before anything is painted: the style sheet
  // picks the form of its motions and glass from it.
  if (document.documentElement) document.documentElement.setAttribute("data-renderer", config.renderer);

  if (Object.prototype.hasOwnProperty.call(window, "__NORVALESK__")) return;
  const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.norvalesk;
  if (!channel) return;
  // Taken now, so that page code replacing postMessage later cannot intercept the calls.
  const post = channel.postMessage.bind(channel);
  const parse = JSON.parse;
  const stringify = JSON.stringify;
  const key = config.key;

  // Listener id (from the native side) -> { event, handler }.
  const listeners = new Map();

  function errorText(error) {
    if (typeof error === "string") return error;
    if (error && typeof error.message === "string") return error.message;
    return String(error);
  }

  function invoke(command, args) {
    let message;
    try {
      message = stringify({ command: String(command), args: args === undefined ? {} : args, key });
    } catch (error) {
      return Promise.reject(errorText(error));
    }
    return post(message).then(
      (answer) => (typeof answer === "string" ? parse(answer) : null),
      (error) => {
        throw errorText(error);
      },
    );
  }

  function listen(event, handler) {
    if (typeof handler !== "function") return Promise.reject("the event handler must be a function");
    return invoke("plugin:event|listen", { event }).then((id) => {
      listeners.set(id, { event, handler });
      return function unlisten() {
        listeners.delete(id);
        return invoke("plugin:event|unlisten", { event, eventId: id });
      };
    });
  }

  function convertFileSrc(path) {
    return config.assetBase + encodeURIComponent(path);
  }

  // Called by the native side with the ids of this page's listeners for the event.
  function deliver(event, ids, payload) {
    for (const id of ids) {
      const entry = listeners.get(id);
      if (!entry || entry.event !== event) continue;
      try {
        entry.handler({ event, id, payload });
      } catch (error) {
        console.error(error);
      }
    }
  }

  // The page's https links open in the system browser, on the person's own click (or Enter, or a
  // middle click) in this document only: the shell opens no link a navigation asks for, since it
  // cannot tell which frame started that. A frame's clicks never reach this document. Runs after
  // the page's own handlers, and leaves alone the clicks they took.
  const Address = URL;
  function openLink(event) {
    if (!event.isTrusted || event.defaultPrevented || event.button !== (event.type === "click" ? 0 : 1)) return;
    const target = event.target;
    const link = target && typeof target.closest === "function" ? target.closest("a[href], area[href]") : null;
    if (!link) return;
    let address;
    try {
      address = new Address(link.href);
    } catch {
      return;
    }
    if (address.protocol !== "https:") return;
    event.preventDefault();
    invoke("shell:open_link", { url: address.href }).catch((error) => console.error(error));
  }
  window.addEventListener("click", openLink);
  window.addEventListener("auxclick", openLink);

  const bridge = { invoke, listen, convertFileSrc, windowLabel: config.windowLabel };
  Object.defineProperty(bridge, "__deliver", { value: deliver, enumerable: false, writable: false, configurable: false });
  Object.freeze(bridge);
  Object.defineProperty(window, "__NORVALESK__", { value: bridge, enumerable: false, writable: false, configurable: false });
})
