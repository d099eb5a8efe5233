"""Headless Chromium driven over the DevTools protocol (python3-websocket).

Arguments: the web server's port on 127.0.0.1, a scratch folder for the
browser's profile, and the password to log in with. Prints one line per step:
  menu TEXT|TEXT|...|BACKGROUND     the menu bar's links and their colour
  screen W H NATURAL_W NATURAL_H COMPLETE
  login TEXT                         "(logged in)" when the answer shows it
  cookie VISIBLE                     1 when scripts can read the session cookie
  delete 0/1                         the listing offers Delete (the cookie works)
  remote X,Y                         the remote-control page was pressed near
                                     (30, 40) and released, and the key A
                                     typed; X,Y is the position it sent
  upload TEXT                        the upload page's form sent a file of 11
                                     bytes; TEXT is the result page's list
  inspector STATUS                   the script page's Pause button sent its
                                     command; STATUS is the answer's status
  error TEXT                         when something failed
"""
import json
import os
import shutil
import subprocess
import sys
import time
import urllib.request

import websocket

port, profile, password = int(sys.argv[1]), sys.argv[2], sys.argv[3]
base = f"http://127.0.0.1:{port}"
chrome = shutil.which("chromium") or "/usr/bin/chromium"
proc = subprocess.Popen(
    [chrome, "--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
     "--no-first-run", "--no-default-browser-check", "--remote-debugging-port=0",
     f"--user-data-dir={profile}", "about:blank"],
    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def devtools_port():
    path = os.path.join(profile, "DevToolsActivePort")
    for _ in range(600):
        if os.path.exists(path):
            with open(path) as f:
                first = f.readline().strip()
            if first:
                return int(first)
        time.sleep(0.05)
    raise RuntimeError("no DevTools port")


class Page:
    def __init__(self, url):
        self.ws = websocket.create_connection(url, timeout=30, suppress_origin=True)
        self.next_id = 0
        self.events = []

    def call(self, method, **params):
        self.next_id += 1
        self.ws.send(json.dumps({"id": self.next_id, "method": method, "params": params}))
        while True:
            msg = json.loads(self.ws.recv())
            if msg.get("id") == self.next_id:
                if "error" in msg:
                    raise RuntimeError(f"{method}: {msg['error']}")
                return msg.get("result", {})
            self.events.append(msg)

    def wait_event(self, name):
        deadline = time.time() + 30
        while time.time() < deadline:
            for i, e in enumerate(self.events):
                if e.get("method") == name:
                    del self.events[i]
                    return e
            self.events.append(json.loads(self.ws.recv()))
        raise RuntimeError(f"no {name}")

    def load(self, action):
        self.events.clear()
        action()
        self.wait_event("Page.loadEventFired")

    def value(self, expression):
        r = self.call("Runtime.evaluate", expression=expression, returnByValue=True, awaitPromise=True)
        return r["result"].get("value")


NO_REFERRER = ("(() => { const m = document.createElement('meta'); m.name = 'referrer';"
               " m.content = 'no-referrer'; document.head.appendChild(m); return 1; })()")

try:
    dport = devtools_port()
    targets = json.load(urllib.request.urlopen(f"http://127.0.0.1:{dport}/json/list", timeout=10))
    page = Page(next(t for t in targets if t["type"] == "page")["webSocketDebuggerUrl"])
    page.call("Page.enable")

    page.load(lambda: page.call("Page.navigate", url=base + "/index.htm"))
    menu = page.value("Array.from(document.querySelectorAll('#menu a')).map(a => a.textContent).join('|') + '|' +"
                      " getComputedStyle(document.querySelector('#menu a')).backgroundColor")
    print("menu", menu, flush=True)
    screen = page.value("(() => { const i = document.getElementById('screen'); const r = i.getBoundingClientRect();"
                        " return [Math.round(r.width), Math.round(r.height), i.naturalWidth, i.naturalHeight,"
                        " i.complete ? 1 : 0].join(' '); })()")
    print("screen", screen, flush=True)

    page.load(lambda: page.call("Page.navigate", url=base + "/setup.htm"))
    page.load(lambda: page.value(
        f"document.querySelector('input[name=password1]').value = {json.dumps(password)};"
        " document.querySelector('input[name=login][value=Login]').click(); 1"))
    logged = page.value("document.body.innerText.includes('(logged in)') ? '(logged in)' : document.body.innerText.slice(0, 200)")
    print("login", logged.replace("\n", " "), flush=True)
    print("cookie", 1 if "xutsid" in page.value("document.cookie") else 0, flush=True)
    page.load(lambda: page.call("Page.navigate", url=base + "/files/ramdisk"))
    print("delete", 1 if page.value("document.querySelector('input[value=Delete]') ? 1 : 0") else 0, flush=True)

    # The remote-control page's timer carries the mouse and the keys. Pages
    # here send no Referer, so the page's own header has to do.
    page.load(lambda: page.call("Page.navigate", url=base + "/remctrl.htm"))
    page.value(NO_REFERRER)
    left, top = (float(v) for v in page.value(
        "(() => { const r = document.getElementById('screen').getBoundingClientRect();"
        " return r.left + ' ' + r.top; })()").split())

    def settled():
        for _ in range(200):
            if page.value("!pending && queue.length == 0 && sentButton == button && sentX == x && sentY == y"):
                return
            time.sleep(0.02)
        raise RuntimeError("the page's requests did not settle")

    mouse = {"x": left + 30, "y": top + 40, "button": "left", "clickCount": 1}
    page.call("Input.dispatchMouseEvent", type="mouseMoved", x=mouse["x"], y=mouse["y"])
    settled()
    page.call("Input.dispatchMouseEvent", type="mousePressed", **mouse)
    settled()
    page.call("Input.dispatchMouseEvent", type="mouseReleased", **mouse)
    settled()
    page.call("Input.dispatchKeyEvent", type="rawKeyDown", windowsVirtualKeyCode=65, key="a", code="KeyA")
    page.call("Input.dispatchKeyEvent", type="keyUp", windowsVirtualKeyCode=65, key="a", code="KeyA")
    settled()
    print("remote", page.value("x + ',' + y"), flush=True)

    # The upload page's own form, with a file chosen as a user would.
    upload = os.path.join(profile, "browser.txt")
    with open(upload, "w") as f:
        f.write("from a page")
    page.load(lambda: page.call("Page.navigate", url=base + "/upload.htm"))
    root = page.call("DOM.getDocument")["root"]["nodeId"]
    node = page.call("DOM.querySelector", nodeId=root, selector="input[type=file]")["nodeId"]
    page.call("DOM.setFileInputFiles", files=[upload], nodeId=node)
    page.load(lambda: page.value("document.querySelector('input[type=submit][value=Upload]').click(); 1"))
    print("upload", page.value("document.querySelector('pre').textContent.trim()"), flush=True)

    # The script page's Pause button sends its command through the page's script.
    page.load(lambda: page.call("Page.navigate", url=base + "/script"))
    page.value(NO_REFERRER)
    status = page.value("new Promise(done => { const open = XMLHttpRequest.prototype.open;"
                        " XMLHttpRequest.prototype.open = function(m, u, a) {"
                        "  if (u.indexOf('/script/c?') >= 0) this.addEventListener('loadend', () => done(this.status));"
                        "  return open.call(this, m, u, a); };"
                        " document.querySelector('input[value^=Pause]').click(); })")
    print("inspector", status, flush=True)
except Exception as e:
    print("error", repr(e).replace("\n", " "), flush=True)
finally:
    proc.terminate()
    try:
        proc.wait(10)
    except subprocess.TimeoutExpired:
        proc.kill()
