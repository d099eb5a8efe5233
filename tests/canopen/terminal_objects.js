'use strict';
// An independent CANopen master (the npm package "canopen") on a CAN-via-UDP
// bus, against the terminal objects of the simulated terminal, node 3, that a
// test program runs with the demo application.
//
// Lines on stdout as in master.js: "PORT <n>", "REQ <n> <words>" (answered by
// "ACK <n> <words>" on stdin), "PASS ..."/"FAIL ..." and "VERDICT PASS|FAIL <count>".

const fs = require('fs');
const readline = require('readline');
const { Device, DataType, SdoError } = require('./canopen_package');
const { CvUdpBus } = require('./cvudp_bus');

const NODE = 3;
let failures = 0;

function check(area, ok, what) {
    console.log(`${ok ? 'PASS' : 'FAIL'} ${area}: ${what}`);
    if (!ok)
        failures += 1;
}
const hex = (v) => '0x' + (v >>> 0).toString(16);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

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

const upload = (index, subIndex) => master.sdo.upload({ serverId: NODE, index, subIndex, timeout: 1000 });
const download = (index, subIndex, data) => master.sdo.download({ serverId: NODE, index, subIndex, data, timeout: 1000 });
const u32 = (v) => { const b = Buffer.alloc(4); b.writeUInt32LE(v >>> 0); return b; };
const u16 = (v) => { const b = Buffer.alloc(2); b.writeUInt16LE(v); return b; };
const u8 = (v) => Buffer.from([v]);
const text = (s) => Buffer.from(s, 'latin1');
async function abortOf(promise) {
    try {
        await promise;
        return 0;
    } catch (e) {
        return e instanceof SdoError ? e.code : -1;
    }
}
async function readText(index, subIndex) {
    const raw = await upload(index, subIndex);
    const end = raw.indexOf(0);
    return raw.toString('latin1', 0, end < 0 ? raw.length : end);
}

async function pdoConfig(comm, cobId, mapping) {
    await download(comm, 1, u32((cobId | 0x80000000) >>> 0));
    await download(comm, 2, u8(255));
    await download(comm + 0x200, 0, u8(0));
    for (let i = 0; i < mapping.length; ++i)
        await download(comm + 0x200, i + 1, u32(mapping[i]));
    await download(comm + 0x200, 0, u8(mapping.length));
    await download(comm, 1, u32(cobId));
}

async function objectChecks() {
    check('objects', (await upload(0x5105, 1))[0] === 0, '0x5105.1 reads page 0 at the start');
    await download(0x5105, 1, u8(2));
    await sleep(100);
    let page = await request('PAGE');
    check('objects', page[0] === '2' && (await upload(0x5105, 1))[0] === 2, `0x5105.1 = 2 shows page ${page[0]}`);
    const refused = await abortOf(download(0x5105, 1, u8(3)));
    page = await request('PAGE');
    check('objects', refused === 0x06090031 && page[0] === '2', `0x5105.1 = 3 of 3 pages: abort ${hex(refused)}, page ${page[0]}`);
    check('objects', (await abortOf(download(0x5001, 1, u8(1)))) === 0x06010002, '0x5001.1 is read-only');

    // Keys and inputs reach the PDOs that map them, each only when its byte changes.
    await pdoConfig(0x1800, 0x180 + NODE, [0x50010108]);
    await pdoConfig(0x1801, 0x280 + NODE, [0x50000208]);
    master.nmt.startNode(NODE);
    await sleep(100);
    let at = mark();
    const key = await request('KEY', '1');
    await sleep(150);
    const down = framesSince(at, 0x180 + NODE);
    check('objects', down.length === 1 && down[0].data[0] === Number(key[0]) && framesSince(at, 0x280 + NODE).length === 0,
        `a simulator key (matrix byte 0 = ${key[0]}): TPDO ${hex(0x180 + NODE)} [${down.map((f) => f.data[0]).join(',')}]`);
    at = mark();
    await request('KEY', '0');
    await sleep(150);
    const up = framesSince(at, 0x180 + NODE);
    check('objects', up.length === 1 && up[0].data[0] === 0, `the key released: TPDO [${up.map((f) => f.data[0]).join(',')}]`);
    at = mark();
    await request('INPUTS', '256');
    await sleep(150);
    const inputs = framesSince(at, 0x280 + NODE);
    check('objects', inputs.length === 1 && inputs[0].data[0] === 1 && framesSince(at, 0x180 + NODE).length === 0,
        `inputs 0x100 signal only 0x5000.2: TPDO ${hex(0x280 + NODE)} [${inputs.map((f) => f.data[0]).join(',')}]`);
    master.nmt.enterPreOperational(NODE);

    await download(0x5200, 1, u8(0x5A));
    await download(0x5200, 3, u8(0x81));
    const outputs = await request('OUTPUTS');
    check('objects', outputs[0] === String(0x81005A) && (await upload(0x5200, 3))[0] === 0x81,
        `0x5200.1/.3 drive the outputs: ${hex(Number(outputs[0]))}`);
    await download(0x5201, 1, u8(0x05));
    let leds = await request('LEDS');
    check('objects', leds.join(' ') === '255 0 255 0', `0x5201.1 = 5 lights lamps 1 and 3: ${leds.join(' ')}`);
    await download(0x5201, 1, u8(0x02));
    leds = await request('LEDS');
    check('objects', leds.join(' ') === '0 255 0 0', `0x5201.1 = 2: ${leds.join(' ')}`);
    await download(0x5202, 3, u16(600));
    const timeout = await upload(0x5202, 3);
    check('objects', timeout.readUInt16LE(0) === 600, `0x5202.3 holds ${timeout.readUInt16LE(0)}`);
}

async function consoleChecks() {
    const first = await upload(0x5112, 0);
    check('0x5112', first.toString('latin1') === 'Moppelkotze .', `the first read: "${first.toString('latin1')}"`);
    const second = await upload(0x5112, 0);
    check('0x5112', second.length === 1 && second[0] === 0, `then one terminator byte (${second.length} bytes)`);

    // "help" is a command word of the console: the line goes to the engine,
    // which knows no such command and answers nothing.
    check('0x5112', (await abortOf(download(0x5112, 0, text('help\r\n')))) === 0, '"help\\r\\n" accepted');
    const help = await upload(0x5112, 0);
    check('0x5112', help.length === 1 && help[0] === 0, `"help" emptied the output (${help.length} bytes)`);

    // A listing: each read acknowledges a line, so the master reads it all.
    check('0x5112', (await abortOf(download(0x5112, 0, text('list ramdisk/*.*\r\n')))) === 0, '"list" accepted');
    let listing = '';
    for (let i = 0; i < 20 && !/Ready\./i.test(listing); ++i) {
        listing += (await upload(0x5112, 0)).toString('latin1');
        await sleep(20);
    }
    check('0x5112', /dir_info: used_kbyte=\d+ free_kbyte=\d+/.test(listing) && /Ready\./i.test(listing),
        `the listing read back: ${JSON.stringify(listing.replace(/\0/g, ''))}`);

    // 200 bytes go to the engine byte by byte: LFs, then a command line.
    const line = 'list ramdisk/*.*\r\n';
    const block = Buffer.concat([Buffer.alloc(200 - line.length, 10), text(line)]);
    check('0x5112', (await abortOf(download(0x5112, 0, block))) === 0, '200 bytes accepted');
    const medium = await request('MEDIUM');
    let again = '';
    for (let i = 0; i < 20 && !/Ready\./i.test(again); ++i) {
        again += (await upload(0x5112, 0)).toString('latin1');
        await sleep(20);
    }
    check('0x5112', medium.join(' ') === '6 49' && /Ready\./i.test(again),
        `200 bytes: medium and channel ${medium.join(' ')}, the command among them ran`);

    // Names that leave the terminal's folders are refused before any file operation.
    for (const name of ['../x', '/etc/*', 'ramdisk/../../x']) {
        await download(0x5112, 0, text(`delete ${name}\r\n`));
        let reply = '';
        for (let i = 0; i < 10 && !/\r\n/.test(reply.replace(/^[\0C]*/, '')); ++i)
            reply += (await upload(0x5112, 0)).toString('latin1').replace(/\0/g, '');
        check('0x5112', /^C*Error \(code -?\d+\)/.test(reply), `"delete ${name}": ${JSON.stringify(reply)}`);
    }

    const tooLong = await abortOf(download(0x5112, 0, Buffer.alloc(3000, 0x41)));
    check('0x5112', tooLong === 0x06070012, `3000 bytes announced: abort ${hex(tooLong)}`);
    check('0x5112', (await abortOf(download(0x5112, 0, text('list ramdisk/*.*\r\n')))) === 0, 'the domain works after the refusal');
}

async function statusChecks() {
    // "!run!" outside a transfer: the restart request, and the status says so.
    await download(0x5111, 0, text('!run!'));
    const resetting = await readText(0x5111, 0);
    const restart = await request('RESTART');
    check('0x5111', resetting === '!resetting!' && restart[0] === '1', `"!run!": "${resetting}", restart request ${restart[0]}`);

    const saved = (await request('SAVED'))[0];
    await download(0x5111, 0, text('!send_program!'));
    let status = await readText(0x5111, 0);
    const lines = [];
    for (let i = 0; i < 5000; ++i) {
        if (status === '!transfer_finished!' || status === '!fonts_missing!')
            break;
        if (status !== '!busy!')
            lines.push(status);
        else
            await sleep(20);
        status = await readText(0x5111, 0);
    }
    // A transfer leaves out the save's explanatory comments and empty lines;
    // every record must come, in the order of the save.
    const stamp = (l) => l.startsWith(';') || l.startsWith('DateTime=');
    const want = fs.readFileSync(saved, 'latin1').split('\r\n').filter((l) => l !== '' && !stamp(l));
    const got = lines.filter((l) => !stamp(l));
    const firstDiff = want.findIndex((l, i) => got[i] !== l);
    check('0x5111', got.length === want.length && firstDiff < 0,
        `"!send_program!": ${got.length} lines read, ${want.length} saved` +
        (firstDiff >= 0 ? `, first difference at ${firstDiff}: "${got[firstDiff]}" / "${want[firstDiff]}"` : ''));
    check('0x5111', status === '!transfer_finished!', `then "${status}"`);
}

async function main() {
    const port = await bus.listen();
    console.log(`PORT ${port}`);
    const connected = await (async () => {
        const end = Date.now() + 15000;
        while (Date.now() < end && !bus.connected())
            await sleep(5);
        return bus.connected();
    })();
    check('bus', connected, 'the terminal connected');
    if (!connected)
        return;
    master.eds.addSdoClientParameter(NODE, 0x600 + NODE, 0x580 + NODE);
    master.on('message', (m) => bus.send({ id: m.id, data: m.data }));
    bus.on('frame', (f) => { if (!f.ext && !f.rtr) master.receive({ id: f.id, data: f.data, len: f.len }); });
    master.start();
    await request('READY');  // answered once the terminal runs its main loop

    for (const step of [objectChecks, consoleChecks, statusChecks]) {
        try {
            await step();
        } catch (e) {
            check(step.name, false, `stopped by ${e.message}`);
        }
    }
    for (const problem of bus.problems)
        check('bus', false, problem);
}

main().catch((e) => check('master', false, e.stack)).finally(() => {
    console.log(`VERDICT ${failures === 0 ? 'PASS' : 'FAIL'} ${failures}`);
    master.stop();
    bus.close();
    process.exit(failures === 0 ? 0 : 1);
});
