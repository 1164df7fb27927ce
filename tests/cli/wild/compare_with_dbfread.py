"""Compares vorel's JSON export of a table with what dbfread reads from the same file.

Usage: compare_with_dbfread.py TABLE CODEPAGE EXPORT.json
Prints "ok", or one line per difference. Text, memo and name bytes must agree exactly (after
decoding from the code page); numbers by value; dates as YYYY-MM-DD; logicals T/F/None.
"""
import base64
import json
import sys

import dbfread
from dbfread import FieldParser


class RawValues(FieldParser):
    """Memos as dbfread reads them (with the stored block number); every other field as its
    stored bytes."""

    def parse(self, field, data):
        if field.type in 'MBGP':
            return ('memo', data, FieldParser.parse(self, field, data))
        return data


def dbase4_memo(dbt, block_text):
    """A DBT memo: a dBASE IV one read from its block header, whose length counts the 8 header
    bytes (dbfread takes it for the data length and splits at 0x1F instead), or a headerless one."""
    text = block_text.strip(b' \0')
    if not text or int(text) == 0:
        return b''
    block_size = int.from_bytes(dbt[20:22], 'little') or 512
    at = int(text) * block_size
    if dbt[at:at + 4] != b'\xff\xff\x08\x00':
        # Headerless: up to its first 0x1A 0x1A, as python3-dbf reads it (dbfread stops at the
        # first 0x1A, which cuts binary memos that hold one); a lone 0x1A at the end also ends it.
        end = dbt.find(b'\x1a\x1a', at)
        return dbt[at:end if end >= 0 else dbt.index(b'\x1a', at)]
    return dbt[at + 8:at + int.from_bytes(dbt[at + 4:at + 8], 'little')]


def encoding_of(page):
    return 'utf-8' if page == 65001 else 'cp%d' % page


def expected_value(field, data, encoding):
    if field.type in 'MBGP':
        return data
    if field.type in 'NF':
        text = data.strip(b' \0').decode('ascii', 'replace')
        if text in ('', '.'):
            return None
        try:
            return float(text)
        except ValueError:
            return text
    if field.type == 'D':
        text = data.strip(b' \0').decode('ascii', 'replace')
        if not text:
            return None
        if len(text) == 8 and text.isdigit():
            return text[:4] + '-' + text[4:6] + '-' + text[6:]
        return text
    if field.type == 'L':
        c = data[:1].decode('ascii', 'replace')
        return True if c in 'TtYy' and c else False if c in 'FfNn' and c else None
    return data.rstrip(b' \0').decode(encoding)


def memo_bytes(value, encoding):
    if value is None or value == '':
        return b''
    if isinstance(value, dict):
        return base64.b64decode(value['base64'])
    if isinstance(value, bytes):
        return bytes(value)
    return value.encode(encoding, 'surrogateescape')


def main():
    path, page, exported = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    encoding = encoding_of(page)
    # Memo bytes that the page lacks stay bytes (our export gives such memos as base64).
    table = dbfread.DBF(path, encoding=encoding, parserclass=RawValues,
                        char_decode_errors='surrogateescape', load=True,
                        recfactory=lambda items: [value for _, value in items])
    dbt = None
    if open(path, 'rb').read(1) in (b'\x83', b'\x8b'):
        dbt = open(path[:-4] + '.dbt', 'rb').read()
    with open(exported, encoding='utf-8') as f:
        mine = json.load(f)
    problems = []
    if len(mine) != len(table.records):
        problems.append('%d records exported, dbfread reads %d' % (len(mine), len(table.records)))
    # A repeated name is exported numbered (_2, _3, ...).
    names = []
    for field in table.fields:
        name, n = field.name, 2
        while name in names:
            name, n = '%s_%d' % (field.name, n), n + 1
        names.append(name)
    for n, (ours, theirs) in enumerate(zip(mine, table.records), 1):
        if list(ours.keys()) != names:
            problems.append('record %d: names %r, dbfread %r' % (n, list(ours.keys()), names))
            break
        for name, field in zip(names, table.fields):
            got = ours[name]
            want = expected_value(field, theirs[names.index(name)], encoding)
            if isinstance(want, tuple):
                memo = dbase4_memo(dbt, want[1]) if dbt is not None else want[2]
                if memo_bytes(got, encoding) != memo_bytes(memo, encoding):
                    problems.append('record %d %s: memo differs' % (n, name))
                elif isinstance(got, str) and isinstance(memo, str) and got != memo:
                    problems.append('record %d %s: memo text differs' % (n, name))
                continue
            if isinstance(want, float) and isinstance(got, (int, float)):
                if abs(got - want) > 1e-9 * max(1.0, abs(want)):
                    problems.append('record %d %s: %r, dbfread %r' % (n, name, got, want))
            elif got != want:
                problems.append('record %d %s: %r, dbfread %r' % (n, name, got, want))
    print('\n'.join(problems[:20]) if problems else 'ok')


main()
