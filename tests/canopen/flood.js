'use strict';
// An independent CANopen master (the npm package "canopen") floods the node 5
// with frames that no object of the node takes and then reads an object by
// SDO: the request waits behind the flood in the node's CAN-via-UDP link. The
// test program runs the node only when asked: "REQ <n> PASS <datagrams>" runs
// one pass once the node's link holds that many datagrams of this bus, and the
// answer is the number of frames the pass read. The read must be answered by
// that one pass.

const { hex, waitFor, createPeer } = require('./peer_common');

const NODE = 5;
const { check, request, bus, seen, mark, framesSince, master, attach, connect, runSteps, finish } = createPeer(NODE);

// Resolves once the master has sent its next SDO request.
function requestSent() {
    return new Promise((resolve) => {
        const sent = (m) => {
            if (m.id !== 0x600 + NODE)
                return;
            master.removeListener('message', sent);
            resolve();
        };
        master.on('message', sent);
    });
}

// More foreign frames than the driver's ring takes (10), than the link's frame
// ring takes (255), and than the link hands over in one go (64 packets).
async function requestBehindForeignFrames() {
    for (const foreign of [12, 300, 1000]) {
        const at = mark();
        for (let i = 0; i < foreign; ++i)
            bus.send({ id: 0x310 + (i & 0x3F), data: [i & 0xFF, 1, 2, 3, 4, 5, 6, 7] });
        const sent = requestSent();
        const reading = master.sdo.upload({ serverId: NODE, index: 0x1000, subIndex: 0, timeout: 20000 })
            .then((raw) => (raw.length === 4 ? raw.readUInt32LE(0) : `${raw.length} bytes`), (e) => e.message);
        await sent;
        const [frames] = await request('PASS', bus.datagramsSent);
        const value = await reading;
        check('flood', value === 0x000F0191,
            `behind ${foreign} foreign frames 0x1000 is read in one pass (${typeof value === 'number' ? hex(value) : value})`);
        check('flood', Number(frames) === foreign + 1, `that pass read all ${foreign + 1} frames (${frames})`);
        check('flood', framesSince(at, 0x80 + NODE).length === 0, 'foreign frames give no overrun emergency');
    }
}

// A segmented read: each of its five requests waits behind 100 foreign frames
// and is answered by the one pass the test runs for it.
async function segmentedReadTakesOnePassPerRequest() {
    const flood = (f) => {
        if (f.id !== 0x580 + NODE)
            return;
        for (let i = 0; i < 100; ++i)
            bus.send({ id: 0x310 + (i & 0x3F), data: [i & 0xFF] });
    };
    // Ahead of the master, which sends its next request as it takes the answer.
    bus.prependListener('frame', flood);
    let passes = 0;
    let asked = Promise.resolve();
    const pass = (m) => {
        if (m.id !== 0x600 + NODE)
            return;
        const sent = bus.datagramsSent;
        asked = asked.then(() => request('PASS', sent)).then(() => { passes += 1; });
    };
    master.on('message', pass);
    for (let i = 0; i < 100; ++i)
        bus.send({ id: 0x310 + (i & 0x3F), data: [i & 0xFF] });
    const name = await master.sdo.upload({ serverId: NODE, index: 0x1008, subIndex: 0, timeout: 20000 })
        .then((raw) => raw.toString('latin1', 0, 21), (e) => e.message);
    await asked;
    master.removeListener('message', pass);
    bus.removeListener('frame', flood);
    check('flood', name === 'Terminal with CANopen', `0x1008 reads "${name}" under the flood`);
    check('flood', passes === 5, `in one pass per request: 5 (${passes})`);
}

async function main() {
    attach(master);
    master.start();
    if (!(await connect('the node')))
        return;
    const booted = await waitFor(() => seen.some((f) => f.id === 0x700 + NODE && f.len === 1 && f.data[0] === 0), 15000);
    check('bus', booted, 'the node booted');
    if (booted)
        await runSteps([requestBehindForeignFrames, segmentedReadTakesOnePassPerRequest]);
}

finish(main, [master]);
