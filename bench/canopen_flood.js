'use strict';
// The peer of the node benchmark: a CAN-via-UDP bus carrying 8,000 foreign
// frames a second while an independent CANopen master (npm "canopen") reads
// the node's 0x1008 in a loop. Arguments: the folder of the test packages
// (tests/canopen) and the seconds to run.
//
// Reading 0x1008 (22 bytes) is a segmented upload: five requests, each
// answered by the node. Reported apart: the whole upload (upload_*) and each
// request to its answer (sdo_rtt_*), the exchange that waits for a pass of the
// node.
//
// Prints "PORT <n>", then "RESULT <key>=<value> ..." and exits.

const path = require('path');
const dir = process.argv[2];
const seconds = Number(process.argv[3] || 5);
const { Device } = require(path.join(dir, 'canopen_package.js'));
const { CvUdpBus } = require(path.join(dir, 'cvudp_bus.js'));

const NODE = 5;
const FRAMES_PER_SECOND = 8000;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const micros = () => Number(process.hrtime.bigint()) / 1000;

function stats(samples) {
    const sorted = [...samples].sort((a, b) => a - b);
    const mean = sorted.reduce((a, b) => a + b, 0) / Math.max(1, sorted.length);
    const p99 = sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * 0.99))] || 0;
    return { mean: Math.round(mean), p99: Math.round(p99) };
}

// The master against a canopen node in this process: the round trip of the
// package itself, without bus or node.
async function anchor(rounds) {
    const master = new Device({ id: 0x7D });
    const node = new Device({ id: 9 });
    master.eds.addSdoClientParameter(9, 0x609, 0x589);
    node.eds.addSdoServerParameter(0x7D, 0x589, 0x609);
    node.eds.addEntry(0x2008, { parameterName: 'Name', dataType: 9, accessType: 'ro', defaultValue: 'Terminal with CANopen\0' });
    const exchanges = new Exchanges(0x609, 0x589);
    master.on('message', (m) => { exchanges.sent(m.id); setImmediate(() => node.receive(m)); });
    node.on('message', (m) => { exchanges.answered(m.id); setImmediate(() => master.receive(m)); });
    master.start();
    node.start();
    const upload = [];
    for (let i = 0; i < rounds; ++i) {
        const t = micros();
        await master.sdo.upload({ serverId: 9, index: 0x2008, subIndex: 0, timeout: 1000 });
        upload.push(micros() - t);
    }
    master.stop();
    node.stop();
    return { upload: stats(upload), rtt: stats(exchanges.rtt) };
}

// Times each SDO request from its sending to the server's answer.
class Exchanges {
    constructor(requestId, answerId) {
        this.requestId = requestId;
        this.answerId = answerId;
        this.since = 0;
        this.rtt = [];
    }
    sent(id) {
        if (id === this.requestId)
            this.since = micros();
    }
    answered(id) {
        if (id !== this.answerId || !this.since)
            return;
        this.rtt.push(micros() - this.since);
        this.since = 0;
    }
}

async function main() {
    const bus = new CvUdpBus();
    console.log(`PORT ${await bus.listen()}`);
    const until = Date.now() + 15000;
    let booted = false;
    bus.on('frame', (f) => { if (f.id === 0x700 + NODE && f.data[0] === 0) booted = true; });
    while (!(bus.connected() && booted) && Date.now() < until)
        await sleep(5);

    const master = new Device({ id: 0x7E });
    master.eds.addSdoClientParameter(NODE, 0x600 + NODE, 0x580 + NODE);
    master.eds.addEmcyConsumer(0x80 + NODE);
    let overruns = 0;
    master.emcy.on('emergency', ({ em }) => { if (em.code === 0x8110) overruns += 1; });
    const exchanges = new Exchanges(0x600 + NODE, 0x580 + NODE);
    master.on('message', (m) => { exchanges.sent(m.id); bus.send({ id: m.id, data: m.data }); });
    bus.on('frame', (f) => {
        exchanges.answered(f.id);
        if (!f.ext && !f.rtr) master.receive({ id: f.id, data: f.data, len: f.len });
    });
    master.start();

    // Foreign traffic: identifiers no object of the node uses.
    let flooded = 0;
    const start = micros();
    const flood = setInterval(() => {
        const due = Math.floor((micros() - start) * FRAMES_PER_SECOND / 1e6);
        for (; flooded < due; ++flooded)
            bus.send({ id: 0x310 + (flooded & 0x3F), data: [flooded & 0xFF, 1, 2, 3, 4, 5, 6, 7] });
    }, 1);

    // The node boots before its start-up ends (two more waits of 200 ms) and
    // runs its passes only after that: one read under the flood, not timed,
    // waits for the first pass.
    try {
        await master.sdo.upload({ serverId: NODE, index: 0x1008, subIndex: 0, timeout: 5000 });
    } catch (e) {
        // counted by the timed reads if it lasts
    }
    exchanges.rtt.length = 0;
    const timed = micros();
    const upload = [];
    let failed = 0;
    while (micros() - timed < seconds * 1e6) {
        const t = micros();
        try {
            const name = await master.sdo.upload({ serverId: NODE, index: 0x1008, subIndex: 0, timeout: 1000 });
            if (name.length !== 22)
                failed += 1;
        } catch (e) {
            failed += 1;
        }
        upload.push(micros() - t);
    }
    clearInterval(flood);
    const elapsed = (micros() - start) / 1e6;
    const node = stats(upload);
    const rtt = stats(exchanges.rtt);
    const peer = await anchor(200);
    console.log(`RESULT rounds=${upload.length} failed=${failed} upload_mean_us=${node.mean} upload_p99_us=${node.p99} ` +
        `sdo_rtt_mean_us=${rtt.mean} sdo_rtt_p99_us=${rtt.p99} ` +
        `flood_per_s=${Math.round(flooded / elapsed)} overrun_emcy=${overruns} ` +
        `peer_upload_mean_us=${peer.upload.mean} peer_upload_p99_us=${peer.upload.p99} ` +
        `peer_sdo_rtt_mean_us=${peer.rtt.mean} peer_sdo_rtt_p99_us=${peer.rtt.p99}`);
    master.stop();
    bus.close();
    process.exit(0);
}

main().catch((e) => {
    console.log(`RESULT error=${JSON.stringify(e.message)}`);
    process.exit(1);
});
