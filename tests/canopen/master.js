'use strict';
// An independent CANopen master (the npm package "canopen") on a CAN-via-UDP
// bus, against the simulated terminal's node 5 that a test program runs.
//
// The lines it exchanges with the test program: see peer_common.js.

const { Device, DataType } = require('./canopen_package');
const { hex, sleep, u32, u16, u8, waitFor, abortOf, createPeer } = require('./peer_common');

const NODE = 5;
const REMOTE = 9;
const {
    check, request, bus, seen, mark, framesSince, master, upload, download, pdoConfig, attach, connect, runSteps, finish,
} = createPeer(NODE);
const remote = new Device({ id: REMOTE });

async function readU32(index, subIndex) {
    const raw = await upload(index, subIndex);
    const b = Buffer.alloc(4);
    raw.copy(b, 0, 0, Math.min(4, raw.length));
    return b.readUInt32LE();
}
function sdoRequest(bytes) {
    const data = Buffer.alloc(8);
    Buffer.from(bytes).copy(data);
    return data;
}

// The gaps between the node's frames of an identifier, by the times the node
// sent them.
function sendGaps(at, id) {
    const times = framesSince(at, id).map((f) => f.stamp);
    return times.slice(1).map((t, i) => t - times[i]);
}

// Heartbeat intervals of the node over a time window.
async function heartbeatGaps(ms) {
    const at = mark();
    await sleep(ms);
    return sendGaps(at, 0x700 + NODE);
}
// The node sends at its first pass after the period, counted from its last
// send: by its own send times a gap is the period plus how late that pass came,
// which a busy test machine stretches now and then by any amount. So the
// shortest gap shows the period (a doubled beat makes it shorter), and most
// gaps stay within a quarter period of it (a missing beat does not).
function near(gaps, want, tolerance) {
    if (gaps.length < 3)
        return false;
    const shortest = Math.min(...gaps);
    const slack = Math.max(3 * tolerance, want / 4);
    const stretched = gaps.filter((g) => g > want + slack).length;
    return Math.abs(shortest - want) <= tolerance && stretched * 3 <= gaps.length;
}

async function bootupOnce(area, command) {
    const at = mark();
    master.nmt[command](NODE);
    const bootups = () => framesSince(at, 0x700 + NODE).filter((f) => f.len === 1 && f.data[0] === 0);
    // the first one as soon as it comes (a loaded machine delays the node's pass), then time for a second
    await waitFor(() => bootups().length > 0, 5000);
    await sleep(400);
    const frames = bootups();
    check(area, frames.length === 1, `${command}: one boot-up frame 0x${(0x700 + NODE).toString(16)} [0] (${frames.length})`);
}

async function sdoChecks() {
    const name = await upload(0x1008, 0);
    check('SDO', name.length === 22 && name[21] === 0 && name.toString('latin1', 0, 21) === 'Terminal with CANopen',
        `0x1008 uploads segmented: 22 bytes "${name.toString('latin1', 0, 21)}"`);
    const article = await readU32(0x1018, 2);
    const version = await readU32(0x1018, 3);
    check('SDO', article === 5010 && version === 2001, `0x1018.2/.3 give ${article} and ${version}`);

    await download(0x4005, 1, u8(200));
    await download(0x4006, 1, u16(60000));
    await download(0x4007, 1, u32(0xDEADBEEF));
    await download(0x4008, 1, 12.5, DataType.REAL32);
    const shown = await request('DISPVAR');
    // The display interpreter keeps 32-bit values signed.
    check('SDO', shown.join(' ') === '200 60000 -559038737 12.5', `0x4005-0x4008 as display variables: ${shown.join(' ')}`);

    const forty = 'The forty characters of a text object :)';
    await download(0x4009, 1, Buffer.from(forty, 'latin1'));
    const back = await upload(0x4009, 1);
    check('SDO', back.length === 41 && back.toString('latin1', 0, 40) === forty, `40 characters into 0x4009.1 (${back.length} bytes back)`);

    const aborts = [
        ['0x1018.1 is read-only', download(0x1018, 1, u32(1)), 0x06010002],
        ['no object 0x2345', upload(0x2345, 0), 0x06020000],
        ['no subindex 0x1018.5', upload(0x1018, 5), 0x06090011],
        ['2 bytes into UNSIGNED32', download(0x4007, 2, u16(1)), 0x06070013],
        ['5 bytes into UNSIGNED32', download(0x4007, 2, Buffer.from([1, 2, 3, 4, 5])), 0x06070012],
        ['block upload', master.sdo.upload({ serverId: NODE, index: 0x1008, subIndex: 0, blockTransfer: true, timeout: 5000 }), 0x05040001],
        ['wrong signature', download(0x1010, 1, u32(0x12345678)), 0x08000020],
    ];
    for (const [what, promise, code] of aborts) {
        const got = await abortOf(promise);
        check('SDO', got === code, `${what}: abort ${hex(got)}`);
    }

    // The master falls silent in a segmented upload: the node aborts after 0.5 s.
    let at = mark();
    bus.send({ id: 0x600 + NODE, data: sdoRequest([0x40, 0x08, 0x10, 0x00]) });
    await waitFor(() => framesSince(at, 0x580 + NODE).length >= 2, 5000);
    const answers = framesSince(at, 0x580 + NODE);
    const last = answers[answers.length - 1];
    check('SDO', answers.length === 2 && last.data[0] === 0x80 && last.data.readUInt32LE(4) === 0x05040000 &&
        last.stamp - answers[0].stamp >= 480,
    `silent master: abort 0x05040000 after ${last ? Math.round(last.stamp - answers[0].stamp) : '-'} ms`);

    check('other', (await readU32(0x1014, 0)) === 0x80 + NODE, '0x1014 holds 0x80 + node id');
    check('other', (await abortOf(download(0x1014, 0, u32(0x705)))) === 0x06040043, '0x1014 refuses an identifier in use');

    // A 29-bit request is no SDO request of this node.
    at = mark();
    bus.send({ id: 0x600 + NODE, ext: true, data: sdoRequest([0x40, 0x00, 0x10, 0x00]) });
    bus.send({ id: 0x10000600 + NODE, ext: true, data: sdoRequest([0x40, 0x00, 0x10, 0x00]) });
    await sleep(300);
    check('other', framesSince(at, 0x580 + NODE).length === 0, 'a 29-bit SDO request is not answered');
}

async function guardingChecks() {
    const at = mark();
    // Each request after the reply to the one before: a busy machine may hold
    // the node past any fixed wait.
    for (let i = 0; i < 3; ++i) {
        bus.send({ id: 0x700 + NODE, rtr: true, len: 1 });
        await waitFor(() => framesSince(at, 0x700 + NODE).length > i, 5000);
    }
    await sleep(60);  // no reply more
    const replies = framesSince(at, 0x700 + NODE).map((f) => f.data[0]);
    check('other', replies.join(',') === '127,255,127', `guarding by remote frames: replies ${replies.join(',')}`);
}

async function nmtChecks() {
    // A long period keeps the immediate heartbeat of a state change apart from
    // the next regular one even when a loaded machine delays the node.
    await download(0x1017, 0, u16(1000));
    const steps = [['startNode', NODE, 5], ['startNode', REMOTE, 5], ['stopNode', NODE, 4],
        ['enterPreOperational', 0, 127], ['stopNode', REMOTE, 127]];
    for (const [command, node, state] of steps) {
        const at = mark();
        const sent = bus.now();
        master.nmt[command](node);
        // A command to the other node changes nothing here: a regular beat is
        // waited for. Either beat is waited for, not a time: a busy machine
        // may hold the node past its period.
        await waitFor(() => framesSince(at, 0x700 + NODE).some((f) => f.data[0] === state), 5000);
        // A heartbeat already on its way may carry the old state; every later one the new.
        const first = framesSince(at, 0x700 + NODE).find((f) => f.data[0] === state);
        const beats = first ? framesSince(at, 0x700 + NODE).filter((f) => f.time >= first.time) : [];
        const immediate = node === REMOTE || (first && first.time - sent < 500);  // before the next period
        check('NMT', beats.length >= 1 && beats.every((f) => f.data[0] === state) && immediate,
            `${command}(${node}): heartbeat byte ${beats.map((f) => f.data[0]).join(',')}` +
            (first ? `, first after ${Math.round(first.time - sent)} ms` : ''));
    }
    master.nmt.enterPreOperational(REMOTE);  // node 9 serves SDO again
    // Both resets: one boot-up each, then heartbeats of the stored time.
    await download(0x1017, 0, u16(100));
    check('NMT', (await abortOf(download(0x1010, 2, u32(0x65766173)))) === 0, '"save" to 0x1010.2');
    await download(0x4007, 19, u32(0x600DF00D));
    for (const command of ['resetNode', 'resetCommunication']) {
        await bootupOnce('NMT', command);
        if (command === 'resetNode') {
            const value = await readU32(0x4007, 19);
            check('NMT', value === 0, `resetNode: application variable 0x4007.19 back to its default: ${hex(value)}`);
        }
        const at = mark();
        await waitFor(() => framesSince(at, 0x700 + NODE).length >= 1, 5000);
        const beats = framesSince(at, 0x700 + NODE);
        check('NMT', beats.length >= 1 && beats.every((f) => f.data[0] === 127), `${command}: heartbeat byte 127 follows`);
    }
    check('other', (await abortOf(download(0x1011, 1, u32(0x64616F6C)))) === 0, '"load" to 0x1011.1');
    check('other', (await readU32(0x1017, 0)) === 0, '"load" brings the defaults back at once');
    await download(0x1017, 0, u16(0));
}

async function heartbeatChecks() {
    await download(0x1017, 0, u16(500));
    let gaps = await heartbeatGaps(2700);
    check('heartbeat', near(gaps, 500, 20), `0x1017 = 500: gaps ${gaps.map(Math.round).join(',')} ms`);
    await download(0x1010, 2, u32(0x65766173));
    await bootupOnce('heartbeat', 'resetNode');
    gaps = await heartbeatGaps(2500);
    check('heartbeat', near(gaps, 450, 20), `"save" and reset node: gaps ${gaps.map(Math.round).join(',')} ms`);
    let timedOut = false;
    master.nmt.once('timeout', (id) => { timedOut = id === NODE; });
    await download(0x1017, 0, u16(0));
    await waitFor(() => timedOut, 2500);
    check('heartbeat', timedOut, '0x1017 = 0: the master\'s heartbeat consumer times out');
    await download(0x1011, 1, u32(0x64616F6C));
}

async function pdoChecks() {
    await download(0x1A02, 0, u8(0));
    await download(0x1A02, 1, u32(0x40050108));
    await download(0x1A02, 0, u8(1));
    check('PDO', (await abortOf(download(0x1A02, 1, u32(0x40050108)))) === 0x06010000, 'mapping while the count is not 0: 0x06010000');
    await download(0x1A02, 0, u8(0));
    check('PDO', (await abortOf(download(0x1A02, 1, u32(0x40030108)))) === 0x06040041, 'a 2-byte object with 8 bits: 0x06040041');
    await download(0x1A02, 1, u32(0x40040120));
    await download(0x1A02, 2, u32(0x40040220));
    await download(0x1A02, 3, u32(0x40010108));
    check('PDO', (await abortOf(download(0x1A02, 0, u8(3)))) === 0x06040042, '72 bits: 0x06040042');

    await download(0x4007, 1, u32(0xDEADBEEF));  // the resets before brought the default back
    await pdoConfig(0x1800, 0x180 + NODE, [0x40070120], { type: 3, eventTimer: 0 });
    await pdoConfig(0x1801, 0x280 + NODE, [0x40060110], { eventTimer: 100 });
    await pdoConfig(0x1400, 0x200 + NODE, [0x40030110, 0x40030210], { eventTimer: 0 });
    master.nmt.startNode(NODE);
    await sleep(50);

    // Every third SYNC sends the PDO: the next SYNC waits for it (a busy
    // machine may hold the node longer than a SYNC period), the others for 80 ms.
    let at = mark();
    const syncs = [];
    for (let n = 1; n <= 9; ++n) {
        syncs.push(mark());
        bus.send({ id: 0x80, data: [] });
        const pdos = framesSince(at, 0x180 + NODE).length;
        if (n % 3 === 0)
            await waitFor(() => framesSince(at, 0x180 + NODE).length > pdos, 5000);
        await sleep(80);
    }
    const tpdo = framesSince(at, 0x180 + NODE);
    const after = tpdo.map((f) => syncs.filter((s) => s <= seen.indexOf(f)).length);
    check('PDO', after.join(',') === '3,6,9' && tpdo.every((f) => f.data.readUInt32LE(0) === 0xDEADBEEF),
        `type 3 goes out at SYNC ${after.join(',')}`);

    at = mark();
    await sleep(1050);
    const gaps = sendGaps(at, 0x280 + NODE);
    check('PDO', near(gaps, 100, 20), `255 with event timer 100 ms: gaps ${gaps.map(Math.round).join(',')}`);

    let emergencies = [];
    master.emcy.on('emergency', ({ em }) => emergencies.push(em.code));
    bus.send({ id: 0x200 + NODE, data: [0x34, 0x12, 0x78, 0x56] });
    await sleep(50);
    check('PDO', (await readU32(0x4003, 1)) === 0x1234, 'RPDO into 0x4003.1');
    bus.send({ id: 0x200 + NODE, data: [0xFF, 0xFF] });
    await sleep(50);
    bus.send({ id: 0x200 + NODE, data: [0xEE, 0xEE] });
    await sleep(50);
    const kept = await readU32(0x4003, 1);
    check('PDO', emergencies.join(',') === String(0x8210) && kept === 0x1234,
        `short RPDO: emergencies ${emergencies.map(hex).join(',')}, 0x4003.1 kept ${hex(kept)}`);
    bus.send({ id: 0x200 + NODE, data: [1, 0, 2, 0] });
    await waitFor(() => emergencies.length >= 2, 5000);
    check('PDO', emergencies.join(',') === `${0x8210},0`, `full RPDO again: emergencies ${emergencies.map(hex).join(',')}`);

    const count = await readU32(0x1003, 0);
    const newest = await readU32(0x1003, 1);
    const older = await readU32(0x1003, 2);
    check('other', count >= 2 && newest === 0x14000000 && older === 0x14008210,
        `0x1003: ${count} entries, ${hex(newest)}, ${hex(older)}`);
    await download(0x1003, 0, u8(0));
    check('other', (await readU32(0x1003, 0)) === 0 && (await abortOf(download(0x1003, 0, u8(1)))) === 0x06090030,
        '0x1003 cleared by 0, refuses 1');
}

async function clientChecks() {
    let reply = await request('SDOC_READ', '1', '0x2000', '0', '4');
    check('other', reply.join(' ') === '4 0 44332211', `client channel 1 reads node 9: ${reply.join(' ')}`);
    reply = await request('SDOC_WRITE', '1', '0x2000', '0', '78563412');
    const value = remote.eds.getEntry(0x2000).value;
    check('other', reply[0] === '4' && value === 0x12345678, `client channel 1 writes node 9: ${hex(value)}`);
    reply = await request('SDOC_READ', '1', '0x2001', '0', '64');
    check('other', Buffer.from(reply[2] || '', 'hex').toString('latin1') === 'segmented from node nine',
        `client channel 1 reads a text of node 9: ${reply.join(' ')}`);
    reply = await request('SDOC_READ', '1', '0x2002', '0', '4');
    check('other', reply[0] === '3' && reply[1] === '6020000', `node 9 refuses a missing object: ${reply.join(' ')}`);
}

async function main() {
    if (!(await connect('the node')))
        return;

    // The node starts after it connected: one boot-up frame.
    const booted = await waitFor(() => seen.some((f) => f.id === 0x700 + NODE), 5000);
    await sleep(300);
    check('NMT', booted && framesSince(0, 0x700 + NODE).length === 1 && framesSince(0, 0x700 + NODE)[0].data[0] === 0,
        'boot-up 0x705 [0] once at the start');

    master.eds.addHeartbeatConsumer(NODE, 1000);
    master.eds.addEmcyConsumer(0x80 + NODE);
    remote.eds.addSdoServerParameter(NODE, 0x580 + REMOTE, 0x600 + REMOTE);
    remote.eds.addEntry(0x2000, { parameterName: 'Value', dataType: DataType.UNSIGNED32, accessType: 'rw', defaultValue: 0x11223344 });
    remote.eds.addEntry(0x2001, { parameterName: 'Text', dataType: DataType.VISIBLE_STRING, accessType: 'rw', defaultValue: 'segmented from node nine' });
    attach(master);
    attach(remote);
    master.start();
    remote.start();

    await runSteps([sdoChecks, guardingChecks, nmtChecks, heartbeatChecks, pdoChecks, clientChecks]);
}

finish(main, [master, remote]);
