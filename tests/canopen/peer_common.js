'use strict';
// What the master scripts share: an independent CANopen master (the npm
// package "canopen", node 0x7E) on a CAN-via-UDP bus, the node under test its
// SDO server, checks that add up to a verdict, and requests to the test program.
//
// Lines on stdout: "PORT <n>" once the bus listens; "REQ <n> <words>" asks the
// test program for a service of the terminal, which answers "ACK <n> <words>"
// on stdin; "PASS ..." and "FAIL ..." per check; "VERDICT PASS|FAIL <count>".

const readline = require('readline');
const { Device, SdoError } = require('./canopen_package');
const { CvUdpBus } = require('./cvudp_bus');

const hex = (v) => '0x' + (v >>> 0).toString(16);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const u32 = (v) => { const b = Buffer.alloc(4); b.writeUInt32LE(v >>> 0); return b; };
const u16 = (v) => { const b = Buffer.alloc(2); b.writeUInt16LE(v); return b; };
const u8 = (v) => Buffer.from([v]);

async function waitFor(pred, ms) {
    const end = Date.now() + ms;
    while (Date.now() < end) {
        if (pred())
            return true;
        await sleep(5);
    }
    return pred();
}

// The abort code a transfer ends with: 0 when it succeeds, -1 for other errors.
async function abortOf(promise) {
    try {
        await promise;
        return 0;
    } catch (e) {
        return e instanceof SdoError ? e.code : -1;
    }
}

function createPeer(node) {
    let failures = 0;
    function check(area, ok, what) {
        console.log(`${ok ? 'PASS' : 'FAIL'} ${area}: ${what}`);
        if (!ok)
            failures += 1;
    }

    // Services of the test program.
    let nextRequest = 1;
    const pending = new Map();
    readline.createInterface({ input: process.stdin }).on('line', (line) => {
        const [tag, id, ...rest] = line.trim().split(/\s+/);
        if (tag === 'ACK' && pending.has(Number(id))) {
            pending.get(Number(id))(rest);
            pending.delete(Number(id));
        }
    });
    function request(...words) {
        const id = nextRequest++;
        return new Promise((resolve, reject) => {
            pending.set(id, resolve);
            console.log(`REQ ${id} ${words.join(' ')}`);
            setTimeout(() => {
                if (pending.delete(id))
                    reject(new Error(`no answer to ${words.join(' ')}`));
            }, 10000);
        });
    }

    const bus = new CvUdpBus();
    const seen = [];
    bus.on('frame', (f) => seen.push(f));
    const mark = () => seen.length;
    const framesSince = (at, id) => seen.slice(at).filter((f) => f.id === id && !f.ext);

    const master = new Device({ id: 0x7E });
    master.eds.addSdoClientParameter(node, 0x600 + node, 0x580 + node);
    // The node answers within its pass; a busy machine may hold it for seconds.
    const upload = (index, subIndex, dataType = null) =>
        master.sdo.upload({ serverId: node, index, subIndex, dataType, timeout: 5000 });
    const download = (index, subIndex, data, dataType = null) =>
        master.sdo.download({ serverId: node, index, subIndex, data, dataType, timeout: 5000 });

    // A PDO's communication and mapping parameters, the PDO disabled meanwhile;
    // the event timer is left alone unless given.
    async function pdoConfig(comm, cobId, mapping, { type = 255, eventTimer } = {}) {
        await download(comm, 1, u32((cobId | 0x80000000) >>> 0));
        await download(comm, 2, u8(type));
        if (eventTimer !== undefined)
            await download(comm, 5, u16(eventTimer));
        await download(comm + 0x200, 0, u8(0));
        for (let i = 0; i < mapping.length; ++i)
            await download(comm + 0x200, i + 1, u32(mapping[i]));
        await download(comm + 0x200, 0, u8(mapping.length));
        await download(comm, 1, u32(cobId));
    }

    // A device of this script on the bus: what it sends goes out, standard
    // data frames come in.
    function attach(device) {
        device.on('message', (m) => bus.send({ id: m.id, data: m.data }));
        bus.on('frame', (f) => { if (!f.ext && !f.rtr) device.receive({ id: f.id, data: f.data, len: f.len }); });
    }

    // Listens, tells the port and waits up to 15 s for the terminal to connect.
    async function connect(who) {
        const port = await bus.listen();
        console.log(`PORT ${port}`);
        const connected = await waitFor(() => bus.connected(), 15000);
        check('bus', connected, `${who} connected`);
        return connected;
    }

    // The steps in turn, each stopped by its first error; then the bus's problems.
    async function runSteps(steps) {
        for (const step of steps) {
            try {
                await step();
            } catch (e) {
                check(step.name, false, `stopped by ${e.message}`);
            }
        }
        for (const problem of bus.problems)
            check('bus', false, problem);
    }

    // The plain course of a script: the node connects and boots, the master
    // joins the bus and runs the steps.
    async function runOnNode(steps) {
        if (!(await connect('the node')))
            return;
        await sleep(300);
        attach(master);
        master.start();
        await runSteps(steps);
    }

    // Runs main, tells the verdict and exits with it, the devices stopped.
    function finish(main, devices) {
        main().catch((e) => check('master', false, e.stack)).finally(() => {
            console.log(`VERDICT ${failures === 0 ? 'PASS' : 'FAIL'} ${failures}`);
            for (const device of devices)
                device.stop();
            bus.close();
            process.exit(failures === 0 ? 0 : 1);
        });
    }

    return {
        check, request, bus, seen, mark, framesSince, master, upload, download, pdoConfig,
        attach, connect, runSteps, runOnNode, finish,
    };
}

module.exports = { hex, sleep, u32, u16, u8, waitFor, abortOf, createPeer };
