'use strict';
// Two nodes of the npm package "canopen", 5 ("Node five") and 9 ("Node nine",
// with a read-write UNSIGNED32 at 0x2000 and a read-write text at 0x2001), and a master that watches the bus,
// on a CAN-via-UDP bus whose client is the simulated terminal (node 3).
//
// stdout: "PORT <n>" once the bus listens; "CONNECTED" and "DISCONNECTED" when the terminal connects and leaves; "NMT <command> <node>" for every NMT
// frame the terminal sends; "STATE 9 <state>" when node 9 changes its NMT
// state; "FRAME <id> <hex data>" for frames of identifiers asked for with
// "WATCH <id>"; "VALUE <node> <index> <value>" answers "READ <node> <index>",
// which the master reads by SDO on a server channel of its own: on the
// terminal's channel the node's answers to the master would reach the
// terminal's client as answers to its next request.
// stdin: "WATCH <id>", "READ <node> <index>", "QUIT".

const readline = require('readline');
const { Device, DataType } = require('./canopen_package');
const { CvUdpBus } = require('./cvudp_bus');

const TERMINAL = 3;
const MASTER = 0x7E;
const bus = new CvUdpBus();
const watched = new Set();

const master = new Device({ id: MASTER });
const nodes = [new Device({ id: 5 }), new Device({ id: 9 })];
const devices = [master, ...nodes];

// The master's channel: COB-IDs outside the predefined connection set.
const masterRequest = (id) => 0x680 + id;
const masterAnswer = (id) => 0x6C0 + id;

function setUp(device, name, deviceType) {
    device.eds.setDeviceName(name);
    device.eds.getEntry(0x1000).value = deviceType;
    device.eds.addSdoServerParameter(TERMINAL, 0x580 + device.id, 0x600 + device.id);
    device.eds.addSdoServerParameter(MASTER, masterAnswer(device.id), masterRequest(device.id));
}
setUp(nodes[0], 'Node five', 0x191);
setUp(nodes[1], 'Node nine', 0x12D);
nodes[1].eds.addEntry(0x2000, { parameterName: 'Value', dataType: DataType.UNSIGNED32, accessType: 'rw', defaultValue: 0x11223344 });
nodes[1].eds.addEntry(0x2001, { parameterName: 'Text', dataType: DataType.VISIBLE_STRING, accessType: 'rw', defaultValue: 'nine' });
for (const node of nodes)
    master.eds.addSdoClientParameter(node.id, masterRequest(node.id), masterAnswer(node.id));

const hex = (data) => Buffer.from(data).toString('hex');

// What one device sends reaches the terminal and every other device.
for (const device of devices) {
    device.on('message', (m) => {
        if (process.env.NODES_DEBUG)
            console.error(`TX ${device.id} ${m.id.toString(16)} ${hex(m.data)}`);
        bus.send({ id: m.id, data: m.data });
        for (const other of devices)
            if (other !== device)
                other.receive({ id: m.id, data: m.data, len: m.data.length });
    });
}
bus.on('frame', (f) => {
    if (process.env.NODES_DEBUG)
        console.error(`RX ${f.id.toString(16)} ${hex(f.data)}`);
    if (f.ext || f.rtr)
        return;
    if (f.id === 0)
        console.log(`NMT ${f.data[0]} ${f.data[1]}`);
    if (watched.has(f.id))
        console.log(`FRAME ${f.id.toString(16)} ${hex(f.data.subarray(0, f.len))}`);
    for (const device of devices)
        device.receive({ id: f.id, data: f.data, len: f.len });
});
bus.on('connect', () => console.log('CONNECTED'));
bus.on('disconnect', () => console.log('DISCONNECTED'));
nodes[1].nmt.on('changeState', (state) => console.log(`STATE 9 ${state}`));

readline.createInterface({ input: process.stdin }).on('line', async (line) => {
    const [word, a, b] = line.trim().split(/\s+/);
    if (word === 'WATCH') {
        watched.add(Number(a));
    } else if (word === 'READ') {
        try {
            const raw = await master.sdo.upload({ serverId: Number(a), index: Number(b), subIndex: 0, timeout: 2000 });
            const v = Buffer.alloc(4);
            raw.copy(v, 0, 0, Math.min(4, raw.length));
            console.log(`VALUE ${Number(a)} ${Number(b)} ${v.readUInt32LE()}`);
        } catch (e) {
            console.log(`VALUE ${Number(a)} ${Number(b)} failed ${e.message}`);
        }
    } else if (word === 'QUIT') {
        finish();
    }
});

function finish() {
    for (const device of devices)
        device.stop();
    bus.close();
    process.exit(0);
}

bus.listen().then((port) => {
    for (const device of devices)
        device.start();
    console.log(`PORT ${port}`);
});
setTimeout(finish, 110000);
