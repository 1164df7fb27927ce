#!/usr/bin/python3
"""An SMB2 client that a test drives line by line, standing in for a Windows xBase program.

Usage: smb_client.py PORT SHARE. Each line on standard input is one command; each command
answers one line on standard output:

  open NAME [batch]        "ok OPLOCK" (the oplock level granted, hex) or "error STATUS"
  close NAME               "ok"
  lock NAME OFFSET LENGTH  "granted", "refused" (the server reports a conflicting lock) or
                           "error STATUS"; exclusive and failing at once, as LockFile does
  unlock NAME OFFSET LENGTH
  read NAME OFFSET LENGTH  "data HEX"
  write NAME OFFSET HEX    "ok"
  break [DELAY]            waits (5 s at most) for the server to break an oplock, acknowledges
                           it DELAY milliseconds later and answers "acked LEVEL", or "none"
  append NAME OWNER COUNT  appends COUNT records under the append lock the way a dBASE program
                           does (see append_records) and answers "ok"
  quit

Offsets and lengths are decimal; STATUS is the NT status in hex.
"""

import struct
import sys
import time

from impacket import nt_errors
from impacket import smb3structs as smb2
from impacket.smb3 import SessionError
from impacket.smbconnection import SMBConnection

LOCK_BASE = 0x40000000
APPEND_LOCK = LOCK_BASE + 1
LOCK_REFUSED = (nt_errors.STATUS_LOCK_NOT_GRANTED, nt_errors.STATUS_FILE_LOCK_CONFLICT)
BREAK_MESSAGE_ID = 0xFFFFFFFFFFFFFFFF


class Client:
    def __init__(self, port, share):
        self.connection = SMBConnection('127.0.0.1', '127.0.0.1', sess_port=port,
                                        preferredDialect=smb2.SMB2_DIALECT_21, timeout=10)
        self.connection.login('guest', '')
        self.server = self.connection.getSMBServer()
        self.tree = self.connection.connectTree(share)
        self.files = {}
        self.granted_oplock = 0
        receive = self.server.recvSMB

        # The library does not hand out the oplock level a create was granted: note it here.
        def note_oplock(packet_id=None):
            packet = receive(packet_id)
            if packet['Command'] == smb2.SMB2_CREATE and packet['Status'] == 0:
                self.granted_oplock = smb2.SMB2Create_Response(packet['Data'])['OplockLevel']
            return packet

        self.server.recvSMB = note_oplock

    def request(self, command, body):
        packet = self.server.SMB_PACKET()
        packet['Command'] = command
        packet['TreeID'] = self.tree
        packet['Data'] = body
        return self.server.recvSMB(self.server.sendSMB(packet))

    def open(self, name, oplock=None):
        level = smb2.SMB2_OPLOCK_LEVEL_BATCH if oplock == 'batch' else smb2.SMB2_OPLOCK_LEVEL_NONE
        self.files[name] = self.server.create(
            self.tree, name, smb2.FILE_READ_DATA | smb2.FILE_WRITE_DATA,
            smb2.FILE_SHARE_READ | smb2.FILE_SHARE_WRITE, smb2.FILE_NON_DIRECTORY_FILE,
            smb2.FILE_OPEN, smb2.FILE_ATTRIBUTE_NORMAL, oplockLevel=level)
        return 'ok %x' % self.granted_oplock

    def close(self, name):
        self.server.close(self.tree, self.files.pop(name))
        return 'ok'

    def lock_request(self, name, offset, length, flags):
        element = smb2.SMB2_LOCK_ELEMENT()
        element['Offset'] = offset
        element['Length'] = length
        element['Flags'] = flags
        body = smb2.SMB2Lock()
        body['FileID'] = self.files[name]
        body['LockCount'] = 1
        body['Locks'] = element.getData()
        return self.request(smb2.SMB2_LOCK, body)['Status']

    def lock(self, name, offset, length):
        status = self.lock_request(name, int(offset), int(length),
                                   smb2.SMB2_LOCKFLAG_EXCLUSIVE_LOCK
                                   | smb2.SMB2_LOCKFLAG_FAIL_IMMEDIATELY)
        if status == 0:
            return 'granted'
        return 'refused' if status in LOCK_REFUSED else 'error %x' % status

    def unlock(self, name, offset, length):
        status = self.lock_request(name, int(offset), int(length), smb2.SMB2_LOCKFLAG_UNLOCK)
        return 'ok' if status == 0 else 'error %x' % status

    def read_bytes(self, name, offset, length):
        return self.server.read(self.tree, self.files[name], offset, length)

    def write_bytes(self, name, offset, data):
        self.server.write(self.tree, self.files[name], data, offset, len(data))

    def read(self, name, offset, length):
        return 'data ' + self.read_bytes(name, int(offset), int(length)).hex()

    def write(self, name, offset, data):
        self.write_bytes(name, int(offset), bytes.fromhex(data))
        return 'ok'

    def await_break(self, delay='0'):
        # A notice charges no credit, yet the library counts its charge as a reply's: keep the
        # message numbers where they were.
        window = self.server._Connection['SequenceWindow']
        self.server._timeout = 5
        try:
            packet = self.server.recvSMB(BREAK_MESSAGE_ID)
        except Exception:  # the library raises its own timeout
            return 'none'
        finally:
            self.server._timeout = 10
            self.server._Connection['SequenceWindow'] = window
        if packet['Command'] != smb2.SMB2_OPLOCK_BREAK:
            return 'none'
        notice = smb2.SMB2OplockBreakNotification(packet['Data'])
        time.sleep(int(delay) / 1000)
        answer = smb2.SMB2OplockBreakAcknowledgment()
        answer['OplockLevel'] = notice['OplockLevel']
        answer['FileID'] = notice['FileID']
        reply = self.request(smb2.SMB2_OPLOCK_BREAK, answer)
        return 'acked %x' % notice['OplockLevel'] if reply['Status'] == 0 else (
            'error %x' % reply['Status'])

    def append(self, name, owner, count):
        append_records(self, name, int(owner), int(count))
        return 'ok'


def record_of(owner, seq):
    """OWNER N 2, SEQ N 5, STAMP N 6, CHECK N 6: the record the test's programs append."""
    check = (owner * 7919 + seq * 31) % 1000000
    return b' ' + b'%2d%5d%6d%6d' % (owner, seq, 0, check)


def append_records(client, name, owner, count):
    """Appends as a dBASE program does: under the append lock, the record goes after the last
    one the prolog counts, with the end-of-file marker behind it, then the prolog's count."""
    for seq in range(1, count + 1):
        deadline = time.monotonic() + 10
        while client.lock(name, APPEND_LOCK, 1) != 'granted':
            if time.monotonic() > deadline:
                raise RuntimeError('append lock not granted in 10 s')
            time.sleep(0.0005)
        prolog = client.read_bytes(name, 0, 12)
        records, header_length, record_length = struct.unpack('<IHH', prolog[4:12])
        client.write_bytes(name, header_length + records * record_length,
                           record_of(owner, seq) + b'\x1a')
        client.write_bytes(name, 4, struct.pack('<I', records + 1))
        client.unlock(name, APPEND_LOCK, 1)


def main():
    client = Client(int(sys.argv[1]), sys.argv[2])
    print('ready', flush=True)
    commands = {'open': client.open, 'close': client.close, 'lock': client.lock,
                'unlock': client.unlock, 'read': client.read, 'write': client.write,
                'break': client.await_break, 'append': client.append}
    for line in sys.stdin:
        words = line.split()
        if not words or words[0] == 'quit':
            break
        try:
            answer = commands[words[0]](*words[1:])
        except SessionError as error:
            answer = 'error %x' % error.getErrorCode()
        except Exception as error:  # the test shows what went wrong
            answer = 'error %s' % str(error).replace('\n', ' ')
        print(answer, flush=True)


if __name__ == '__main__':
    main()
