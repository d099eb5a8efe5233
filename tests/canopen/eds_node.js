'use strict';
// An independent CANopen master (the npm package "canopen") with the files the
// tool writes for the simulated terminal's node 5: the template EDS, whose
// defaults must be what the node holds and takes, and the DCF of the demo
// application, which it loads into the node as a configurator does. The files
// are read with the package's own EDS reader and its INI parser (the values of
// a DCF, "ParameterValue", are not kept by the EDS reader).
//
// The lines it exchanges with the test program: see peer_common.js.

const fs = require('fs');
const ini = require(require.resolve('ini', { paths: [__dirname] }));
const { Eds } = require('./canopen_package');
const { hex, abortOf, createPeer } = require('./peer_common');

const NODE = 5;
const { check, request, master, upload, download, runOnNode, finish } = createPeer(NODE);

// Store and restore take a signature, not a value; domains carry programs.
// The stack gives REAL64 no size (the terminal's own variables behind 0x4011
// use it): such an object neither reads nor takes a value by SDO.
const COMMANDS = new Set([0x1010, 0x1011]);
const NOT_BY_SDO = new Set([0x0F, 0x11]);
const READABLE = new Set(['ro', 'rw', 'rwr', 'rww', 'const']);
const WRITABLE = new Set(['rw', 'wo', 'rwr', 'rww']);
const SIZE = { 1: 1, 2: 1, 3: 2, 4: 4, 5: 1, 6: 2, 7: 4, 8: 4 };

let files = null;

// The data-carrying sections of a file in file order: key, index, subindex
// (null for an object of its own), data type, access, default and parameter texts.
function dataSections(path) {
    const sections = ini.parse(fs.readFileSync(path, 'latin1'));
    const out = [];
    for (const [key, s] of Object.entries(sections)) {
        const m = /^([0-9A-F]{1,4})(?:sub([0-9A-F]+))?$/i.exec(key);
        if (!m || (m[2] === undefined && parseInt(s.SubNumber || '0') > 0))
            continue;
        out.push({
            key, index: parseInt(m[1], 16), sub: m[2] === undefined ? null : parseInt(m[2], 16),
            type: parseInt(s.DataType), access: s.AccessType, def: s.DefaultValue, value: s.ParameterValue,
        });
    }
    return out;
}

// A value text of a file as a number or a text ("$NODEID+" adds the node id).
function valueOf(text, type) {
    if (type === 9)
        return text || '';
    let t = String(text).trim();
    let add = 0;
    const rel = /^\$NODEID\s*\+?\s*/i.exec(t);
    if (rel) {
        add = NODE;
        t = t.slice(rel[0].length) || '0';
    }
    return (type === 8 ? parseFloat(t) : Number(t)) + add;
}

function encode(value, type) {
    if (type === 9)
        return Buffer.from(value, 'latin1');
    const b = Buffer.alloc(SIZE[type]);
    switch (type) {
        case 2: b.writeInt8(value); break;
        case 3: b.writeInt16LE(value); break;
        case 4: b.writeInt32LE(value); break;
        case 8: b.writeFloatLE(value); break;
        default: b.writeUIntLE(value >>> 0, 0, SIZE[type]);
    }
    return b;
}

function decode(raw, type) {
    if (type === 9) {
        const end = raw.indexOf(0);
        return raw.toString('latin1', 0, end < 0 ? raw.length : end);
    }
    const b = Buffer.alloc(8);
    raw.copy(b, 0, 0, Math.min(8, raw.length));
    switch (type) {
        case 2: return b.readInt8(0);
        case 3: return b.readInt16LE(0);
        case 4: return b.readInt32LE(0);
        case 8: return b.readFloatLE(0);
        default: return b.readUIntLE(0, SIZE[type]);
    }
}

const same = (a, b, type) => (type === 8 ? Math.abs(a - b) < 1e-6 : a === b);
const name = (e) => `0x${e.index.toString(16)}.${e.sub === null ? 0 : e.sub}`;
const isPdoComm = (i) => (i >= 0x1400 && i <= 0x15FF) || (i >= 0x1800 && i <= 0x19FF);
const isPdoMap = (i) => (i >= 0x1600 && i <= 0x17FF) || (i >= 0x1A00 && i <= 0x1BFF);

// Downloads a value and reads it back; the problem or null.
async function load(e, value) {
    const abort = await abortOf(download(e.index, e.sub || 0, encode(value, e.type)));
    if (abort !== 0)
        return `${name(e)} = ${value}: abort ${hex(abort)}`;
    if (READABLE.has(e.access)) {
        const back = decode(await upload(e.index, e.sub || 0), e.type);
        if (!same(back, value, e.type))
            return `${name(e)} = ${value} reads back ${back}`;
    }
    return null;
}

async function getFiles() {
    const reply = await request('FILES');
    files = { template: reply[0], dcf: reply[1] };
    check('files', fs.existsSync(files.template) && fs.existsSync(files.dcf), `template and DCF: ${reply.join(' ')}`);
}

// Every default of the template is what the node holds after its start, and
// every writable one is taken back as it is. A PDO's mapping entries follow its
// count (0 by default), as CiA 301 lets them be written.
async function templateChecks() {
    const eds = Eds.fromFile(files.template);
    check('template', eds.getSubEntry(0x1800, 1) !== undefined, 'the package reads the template');
    const entries = dataSections(files.template).filter((e) => !NOT_BY_SDO.has(e.type) && e.def !== undefined);
    const differ = [];
    for (const e of entries) {
        // The first SDO client is the tool's own link to a real terminal, set up at start.
        if (!READABLE.has(e.access) || (e.index === 0x1280 && (e.sub === 1 || e.sub === 2)))
            continue;
        const want = valueOf(e.def, e.type);
        const got = decode(await upload(e.index, e.sub || 0), e.type);
        if (!same(got, want, e.type))
            differ.push(`${name(e)} holds ${got}, the template says ${e.def}`);
    }
    check('template', differ.length === 0, `the node holds every default (${entries.length}) ${differ.join('; ')}`);
    const refused = [];
    for (const e of entries) {
        if (!WRITABLE.has(e.access) || COMMANDS.has(e.index) || (isPdoMap(e.index) && e.sub !== 0))
            continue;
        const problem = await load(e, valueOf(e.def, e.type));
        if (problem)
            refused.push(problem);
    }
    check('template', refused.length === 0, `the node takes every writable default back ${refused.join('; ')}`);
}

// The DCF: read by the package, every PDO either valid or not valid
// (0x80000000), and loaded as a configurator loads it: a PDO disabled, its
// parameters and mapping written, then its COB-ID; every other writable value
// in file order. Each is taken and reads back.
async function dcfChecks() {
    const eds = Eds.fromFile(files.dcf);
    check('DCF', eds.getSubEntry(0x1400, 1) !== undefined, 'the package reads the DCF');
    const entries = dataSections(files.dcf).filter((e) => !NOT_BY_SDO.has(e.type) && e.value !== undefined);
    const at = (index, sub) => entries.find((e) => e.index === index && e.sub === sub);
    const cobIds = entries.filter((e) => isPdoComm(e.index) && e.sub === 1);
    const bad = cobIds.filter((e) => {
        const v = valueOf(e.value, e.type) >>> 0;
        return !(v === 0x80000000 || (v >= 1 && v <= 0x7FF));
    });
    check('DCF', cobIds.length === 6 && bad.length === 0,
        `PDO COB-IDs valid or 0x80000000: ${cobIds.map((e) => `${name(e)}=${e.value}`).join(' ')}`);
    const refused = [];
    const note = (problem) => { if (problem) refused.push(problem); };
    for (const e of entries) {
        if (!WRITABLE.has(e.access) || COMMANDS.has(e.index) || isPdoMap(e.index))
            continue;
        if (isPdoComm(e.index) && e.sub !== 1)
            continue;
        if (!isPdoComm(e.index)) {
            note(await load(e, valueOf(e.value, e.type)));
            continue;
        }
        const cobId = valueOf(e.value, e.type) >>> 0;
        note(await load(e, (cobId | 0x80000000) >>> 0));
        for (const sub of [2, 3, 5]) {
            const p = at(e.index, sub);
            if (p && WRITABLE.has(p.access))
                note(await load(p, valueOf(p.value, p.type)));
        }
        const map = e.index + 0x200;
        const count = at(map, 0);
        note(await load(count, 0));
        const n = valueOf(count.value, count.type);
        for (let i = 1; i <= n; ++i)
            note(await load(at(map, i), valueOf(at(map, i).value, 7)));
        note(await load(count, n));
        note(await load(e, cobId));
    }
    check('DCF', refused.length === 0, `the node takes the DCF (${entries.length} values) ${refused.join('; ')}`);
}

finish(() => runOnNode([getFiles, templateChecks, dcfChecks]), [master]);
