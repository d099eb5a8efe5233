'use strict';
// A CAN-via-UDP server on 127.0.0.1: the CAN bus the node under test is a
// client of. Written from the packet format, not from the tool's code.
//
// Packet (little-endian): type u8, sub-type u8, payload length u16, payload.
// Several packets may share a datagram, a packet may continue in the next one:
// the bytes of one sender are one stream. A header with length 0, above 1024
// or an unknown type is dropped and the next 4 bytes are read as a header.
//
// COMMAND (type 3), 20 bytes: code u8, sub u8, flags u8, argument count u8,
// 4 × u32 arguments. CONNECT (1) from a client makes it the peer; with sub 0
// the server answers with Timestamp (3, sub 16, [40000, its 40 kHz clock, 0, 0]).
// DISCONNECT (2) ends the connection.
//
// CAN_MSG (type 4), 20 bytes per frame: identifier u32 (bit 29: 29-bit),
// flags u32 (bits 0-7 length, bit 16 remote, bit 18 transmit request from a
// client, bit 19 received frame from the server, bits 28-29 bus), time stamp
// u32 (40 kHz), 8 data bytes.

const dgram = require('dgram');
const EventEmitter = require('events');

const HEADER = 1;
const COMMAND = 3;
const CAN_MSG = 4;
const CONNECT = 1;
const DISCONNECT = 2;
const TIMESTAMP = 3;
const FLAG_REMOTE = 1 << 16;
const FLAG_RECEIVED = 1 << 19;
const ID_29BIT = 0x20000000;

class CvUdpBus extends EventEmitter {
    constructor() {
        super();
        this.socket = dgram.createSocket('udp4');
        this.streams = new Map();
        this.peer = null;
        this.started = process.hrtime.bigint();
        this.problems = [];
        // Datagrams sent to the peer, which the peer's link counts as it queues them.
        this.datagramsSent = 0;
        this.socket.on('message', (msg, rinfo) => this._datagram(msg, rinfo));
    }

    listen() {
        return new Promise((resolve) => {
            this.socket.bind(0, '127.0.0.1', () => resolve(this.socket.address().port));
        });
    }

    close() {
        this.socket.close();
    }

    // Milliseconds since the bus started.
    now() {
        return Number(process.hrtime.bigint() - this.started) / 1e6;
    }

    ticks() {
        return Math.floor(this.now() * 40) >>> 0;
    }

    connected() {
        return this.peer !== null;
    }

    // A frame to the node: { id, data, rtr, ext, len }.
    send(frame) {
        if (!this.peer)
            return;
        const data = Buffer.alloc(8);
        const bytes = Buffer.from(frame.data || []);
        bytes.copy(data, 0, 0, Math.min(8, bytes.length));
        const len = frame.len !== undefined ? frame.len : Math.min(8, bytes.length);
        const packet = Buffer.alloc(24);
        packet.writeUInt8(CAN_MSG, 0);
        packet.writeUInt16LE(20, 2);
        packet.writeUInt32LE(((frame.id & 0x1FFFFFFF) | (frame.ext ? ID_29BIT : 0)) >>> 0, 4);
        packet.writeUInt32LE((len | FLAG_RECEIVED | (frame.rtr ? FLAG_REMOTE : 0)) >>> 0, 8);
        packet.writeUInt32LE(this.ticks(), 12);
        data.copy(packet, 16);
        this.datagramsSent += 1;
        this.socket.send(packet, this.peer.port, this.peer.address);
    }

    _command(payload, rinfo) {
        const code = payload[0], sub = payload[1];
        if (code === CONNECT) {
            this.peer = { address: rinfo.address, port: rinfo.port };
            this.emit('connect');
            if (sub === 0) {
                const p = Buffer.alloc(24);
                p.writeUInt8(COMMAND, 0);
                p.writeUInt16LE(20, 2);
                p.writeUInt8(TIMESTAMP, 4);
                p.writeUInt8(16, 5);
                p.writeUInt8(4, 7);
                p.writeUInt32LE(40000, 8);
                p.writeUInt32LE(this.ticks(), 12);
                this.datagramsSent += 1;
                this.socket.send(p, rinfo.port, rinfo.address);
            }
        } else if (code === DISCONNECT && this.peer && rinfo.port === this.peer.port) {
            this.peer = null;
            this.emit('disconnect');
        }
    }

    _frames(payload) {
        for (let at = 0; at + 20 <= payload.length; at += 20) {
            const id = payload.readUInt32LE(at);
            const flags = payload.readUInt32LE(at + 4);
            const len = flags & 0xFF;
            const frame = {
                id: id & 0x1FFFFFFF,
                ext: (id & ID_29BIT) !== 0,
                rtr: (flags & FLAG_REMOTE) !== 0,
                len,
                data: Buffer.from(payload.subarray(at + 12, at + 12 + Math.min(len, 8))),
                time: this.now(),
                // When the node sent it, by its link's clock (ms): free of the
                // delays on the way and of this process's turns on a busy machine.
                stamp: payload.readUInt32LE(at + 8) / 40,
            };
            if (frame.rtr)
                this.problems.push(`the node sent a remote frame 0x${frame.id.toString(16)}`);
            if (len > 8)
                this.problems.push(`the node sent a frame of length ${len}`);
            this.emit('frame', frame);
        }
    }

    _datagram(msg, rinfo) {
        const key = `${rinfo.address}:${rinfo.port}`;
        let stream = Buffer.concat([this.streams.get(key) || Buffer.alloc(0), msg]);
        while (stream.length >= 4) {
            const type = stream[0];
            const length = stream.readUInt16LE(2);
            if (length < 1 || length > 1024 || type < 1 || type > 10) {
                stream = stream.subarray(4);
                continue;
            }
            if (stream.length < 4 + length)
                break;
            const payload = stream.subarray(4, 4 + length);
            stream = stream.subarray(4 + length);
            if (type === COMMAND && length >= 4 && payload[3] === (length - 4) / 4)
                this._command(payload, rinfo);
            else if (type === CAN_MSG)
                this._frames(payload);
            else if (type === HEADER && payload.length >= 4)
                stream = Buffer.concat([payload.subarray(0, 4), stream]);
        }
        this.streams.set(key, Buffer.from(stream));
    }
}

module.exports = { CvUdpBus };
