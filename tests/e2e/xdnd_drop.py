#!/usr/bin/python3
"""Drops a file or folder onto the screen point X, Y as a file manager would, through the X
drag-and-drop protocol (version 5, text/uri-list). Wine turns it into WM_DROPFILES.

    xdnd_drop.py X Y PATH

Needs Debian's python3-xlib; run with Debian's /usr/bin/python3. Exit code 0 when the target
accepted and finished the drop.
"""
import sys
import time
import urllib.parse

from Xlib import X, Xatom, display, protocol


def atom(d, name):
    return d.intern_atom(name)


def window_at(d, x, y):
    """The deepest XdndAware window under the root point (x, y), or None."""
    aware = atom(d, "XdndAware")
    window = d.screen().root
    found = None
    while True:
        if window.get_full_property(aware, X.AnyPropertyType) is not None:
            found = window
        child = None
        for candidate in reversed(window.query_tree().children):
            try:
                attributes = candidate.get_attributes()
                if attributes.map_state != X.IsViewable:
                    continue
                geometry = candidate.get_geometry()
                origin = candidate.translate_coords(d.screen().root, 0, 0)
            except Exception:
                continue
            left, top = -origin.x, -origin.y
            if left <= x < left + geometry.width and top <= y < top + geometry.height:
                child = candidate
                break
        if child is None:
            return found
        window = child


def send(d, target, name, data):
    event = protocol.event.ClientMessage(window=target, client_type=atom(d, name),
                                         data=(32, data))
    target.send_event(event, event_mask=0)
    d.flush()


def main():
    x, y, path = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
    d = display.Display()
    root = d.screen().root
    source = root.create_window(0, 0, 1, 1, 0, X.CopyFromParent)
    target = window_at(d, x, y)
    if target is None:
        print("no drop target at %d,%d" % (x, y), file=sys.stderr)
        return 1

    uri_list = atom(d, "text/uri-list")
    selection = atom(d, "XdndSelection")
    copy = atom(d, "XdndActionCopy")
    source.set_selection_owner(selection, X.CurrentTime)
    payload = ("file://" + urllib.parse.quote(path) + "\r\n").encode()

    send(d, target, "XdndEnter", [source.id, 5 << 24, uri_list, 0, 0])
    send(d, target, "XdndPosition", [source.id, 0, (x << 16) | y, X.CurrentTime, copy])

    dropped = False
    deadline = time.time() + 15
    while time.time() < deadline:
        while d.pending_events():
            event = d.next_event()
            if event.type == X.SelectionRequest:
                # The target asks for the dropped paths.
                event.requestor.change_property(event.property, event.target, 8, payload)
                reply = protocol.event.SelectionNotify(time=event.time,
                                                       requestor=event.requestor,
                                                       selection=event.selection,
                                                       target=event.target,
                                                       property=event.property)
                event.requestor.send_event(reply, event_mask=0)
                d.flush()
            elif event.type == X.ClientMessage:
                name = d.get_atom_name(event.client_type)
                if name == "XdndStatus" and not dropped:
                    if not event.data[1][1] & 1:
                        print("the target refused the drop", file=sys.stderr)
                        return 1
                    send(d, target, "XdndDrop", [source.id, 0, X.CurrentTime, 0, 0])
                    dropped = True
                elif name == "XdndFinished":
                    return 0
        time.sleep(0.02)
    print("no answer from the drop target", file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
