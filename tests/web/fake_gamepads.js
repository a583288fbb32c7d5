// Gamepads for the page's tests, put in place of the browser's before the page's own script runs:
// navigator.getGamepads gives them as Chromium gives its pads, a fresh snapshot of each at every
// call, four places with null where none is plugged in; window.fakePads plugs them in and out,
// with the window's gamepadconnected and gamepaddisconnected events, and moves their controls.
// Each pad has the standard mapping's 17 buttons and 4 axes, and its clock moves at each change,
// as a browser's does: SDL reads a pad again only when its clock has moved.
"use strict";
(() => {
  const Places = 4;
  const Buttons = 17;
  const Axes = 4;
  const pads = new Array(Places).fill(null);

  const snapshot = (pad) => ({
    id: pad.id, index: pad.index, connected: pad.connected, mapping: "standard",
    timestamp: pad.timestamp, axes: pad.axes.slice(),
    buttons: pad.buttons.map((pressed) => ({ pressed, touched: pressed, value: pressed ? 1 : 0 })),
  });
  const announce = (type, pad) => {
    // GamepadEvent takes only the browser's own pads; the game reads no more than .gamepad.
    const event = new Event(type);
    Object.defineProperty(event, "gamepad", { value: snapshot(pad) });
    window.dispatchEvent(event);
  };
  const changed = (index) => {
    const pad = pads[index];
    if (!pad) throw new Error(`no pad in place ${index}`);
    pad.timestamp = performance.now();
    return pad;
  };

  Object.defineProperty(navigator, "getGamepads", {
    configurable: true,
    value: () => pads.map((pad) => pad && snapshot(pad)),
  });
  window.fakePads = {
    // Plugs a pad into the first free place, with the buttons of held already down (a browser
    // tells of a pad at its first press), and returns that place.
    connect(id, held = []) {
      const index = pads.indexOf(null);
      if (index < 0) throw new Error("every place is taken");
      const buttons = new Array(Buttons).fill(false);
      held.forEach((button) => { buttons[button] = true; });
      pads[index] = { id, index, connected: true, timestamp: performance.now(),
                      axes: new Array(Axes).fill(0), buttons };
      announce("gamepadconnected", pads[index]);
      return index;
    },
    disconnect(index) {
      const pad = changed(index);
      pad.connected = false;
      pads[index] = null;
      announce("gamepaddisconnected", pad);
    },
    button(index, button, pressed) { changed(index).buttons[button] = pressed; },
    axis(index, axis, value) { changed(index).axes[axis] = value; },
  };
})();
