'use strict';
// An independent CANopen master (the npm package "canopen") reads the PDO
// parameters of the simulated terminal's node 5 by SDO after the test program
// applied an edited PDO grid of the main window's CANopen tab.

const { sleep, createPeer } = require('./peer_common');

const NODE = 5;
const { check, request, master, upload, runOnNode, finish } = createPeer(NODE);

async function readU32(index, subIndex) {
    const raw = await upload(index, subIndex);
    const b = Buffer.alloc(4);
    raw.copy(b, 0, 0, Math.min(4, raw.length));
    return b.readUInt32LE();
}

async function gridChecks() {
    const before = await readU32(0x1800, 1);
    const reply = await request('APPLY_PDO_GRID');
    check('grid', reply[0] === 'applied', `the test program applied the grid: ${reply.join(' ')}`);
    // The node's dictionary follows within its next passes.
    let cobId = before;
    for (let i = 0; i < 100 && cobId !== 0x1a5; ++i) {
        await sleep(20);
        cobId = await readU32(0x1800, 1);
    }
    check('grid', cobId === 0x1a5, `TPDO1 COB-ID 0x${cobId.toString(16)} (was 0x${before.toString(16)})`);
    check('grid', (await readU32(0x1a00, 1)) === 0x40070120, 'TPDO1 maps 0x4007.01, 32 bits');
    const type = (await upload(0x1800, 2))[0];
    check('grid', type === 254, `TPDO1 transmission type ${type}`);
}

finish(() => runOnNode([gridChecks]), [master]);
