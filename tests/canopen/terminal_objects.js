'use strict';
// An independent CANopen master (the npm package "canopen") on a CAN-via-UDP
// bus, against the terminal objects of the simulated terminal, node 3, that a
// test program runs with the demo application.
//
// The lines it exchanges with the test program: see peer_common.js.

const fs = require('fs');
const { hex, sleep, u8, u16, abortOf, createPeer } = require('./peer_common');

const NODE = 3;
const {
    check, request, bus, framesSince, mark, master, upload, download, pdoConfig, attach, connect, runSteps, finish,
} = createPeer(NODE);
const text = (s) => Buffer.from(s, 'latin1');
async function readText(index, subIndex) {
    const raw = await upload(index, subIndex);
    const end = raw.indexOf(0);
    return raw.toString('latin1', 0, end < 0 ? raw.length : end);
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

// What the terminal's interpreter reads of the node's PDO and SYNC traffic:
// pdo[0..2] are the receive PDOs 0x1400-0x1402, pdo[3..5] the transmit PDOs
// 0x1800-0x1802.
async function pdoMirrorChecks() {
    const read = async (expr) => Number((await request('EVAL', expr))[0]);
    await pdoConfig(0x1400, 0x200 + NODE, [0x40030110, 0x40030210], { eventTimer: 0 });
    await pdoConfig(0x1802, 0x380 + NODE, [0x40070120], { type: 254, eventTimer: 0 });
    master.nmt.startNode(NODE);
    await sleep(100);

    const count = await read('pdo[0].cnt');
    bus.send({ id: 0x200 + NODE, data: [0x34, 0x12, 0x78, 0x56] });
    await sleep(100);
    const rpdo = [await read('pdo[0].id'), await read('pdo[0].dat[0]'), await read('pdo[0].dat[3]'),
        await read('pdo[0].cnt') - count, await read('pdo[0].rcv')];
    check('pdo', rpdo.join(',') === `${0x200 + NODE},${0x34},${0x56},1,1`,
        `an RPDO 0x${(0x200 + NODE).toString(16)} [34 12 78 56]: pdo[0] id, dat[0], dat[3], count step, rcv = ${rpdo.join(',')}`);
    check('pdo', (await read('pdo[0].rcv')) === 0, 'pdo[0].rcv is cleared by reading it');

    const syncs = await read('syn.cnt');
    await read('syn.rcv');
    for (let n = 0; n < 3; ++n) {
        bus.send({ id: 0x80, data: [] });
        await sleep(50);
    }
    const afterSyncs = [await read('syn.cnt') - syncs, await read('syn.rcv')];
    check('pdo', afterSyncs.join(',') === '3,1', `three SYNCs: syn.cnt step and syn.rcv = ${afterSyncs.join(',')}`);

    await read('pdo[5].trn');  // read and so cleared
    const sentBefore = await read('pdo[5].cnt');
    const at = mark();
    await request('CMD', 'pdo[5].tx');
    await sleep(100);
    const sent = framesSince(at, 0x380 + NODE);
    const tpdo = [await read('pdo[5].id'), await read('pdo[5].trn'), await read('pdo[5].cnt') - sentBefore];
    check('pdo', sent.length >= 1 && tpdo.join(',') === `${0x380 + NODE},1,${sent.length}`,
        `pdo[5].tx: ${sent.length} frame(s) 0x${(0x380 + NODE).toString(16)}; pdo[5] id, trn, count step = ${tpdo.join(',')}`);
    master.nmt.enterPreOperational(NODE);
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
    if (!(await connect('the terminal')))
        return;
    attach(master);
    master.start();
    await request('READY');  // answered once the terminal runs its main loop

    await runSteps([objectChecks, pdoMirrorChecks, consoleChecks, statusChecks]);
}

finish(main, [master]);
