"""Compares vorel's info and JSON export of a table with the readings that shipped with it.

Usage: compare_with_fixtures.py [--no-decimals] INFO.txt EXPORT.json SUMMARY.txt|- [RECORD.yml
INDEX]...
--no-decimals leaves the summary's decimals out (its reader took them from another byte).
The summary lists the record count and every field (name, type, length, decimals); a record
file holds one record's values in field order. Prints "ok", or one line per difference.
"""
import json
import sys

import yaml


def info_fields(text):
    rows, started = [], False
    for line in text.splitlines():
        if line.strip().startswith('#  Name'):
            started = True
            continue
        if started and line.strip():
            parts = line.split()
            rows.append((parts[1], parts[2], int(parts[3]), int(parts[4])))
    return rows


def summary(text):
    records, rows, started = None, [], False
    for line in text.splitlines():
        if line.startswith('Records:'):
            records = int(line.split(':')[1])
        elif line.startswith('-----'):
            started = True
        elif started and line.strip():
            parts = line.split()
            rows.append((parts[0], parts[1], int(parts[2]), int(parts[3])))
    return records, rows


def same(ours, theirs):
    if theirs is None or theirs == '':
        return ours is None or ours == ''
    if isinstance(theirs, bool) or isinstance(ours, bool):
        return ours is theirs
    if isinstance(theirs, (int, float)) and isinstance(ours, (int, float)):
        return abs(ours - theirs) < 1e-9
    return str(ours) == str(theirs)


def main():
    no_decimals = sys.argv[1] == '--no-decimals'
    if no_decimals:
        del sys.argv[1]
    info = open(sys.argv[1], encoding='utf-8').read()
    mine = json.load(open(sys.argv[2], encoding='utf-8'))
    problems = []
    if sys.argv[3] != '-':
        records, rows = summary(open(sys.argv[3], encoding='utf-8').read())
        if 'Records:          %d in header' % records not in info:
            problems.append('record count differs from the summary (%d)' % records)
        ours = info_fields(info)
        if no_decimals:
            ours = [row[:3] for row in ours]
            rows = [row[:3] for row in rows]
        if ours != rows:
            problems.append('fields %r, summary %r' % (ours, rows))
    args = sys.argv[4:]
    for yml, index in zip(args[::2], args[1::2]):
        values = yaml.safe_load(open(yml, encoding='utf-8'))
        ours = list(mine[int(index)].values())
        if len(ours) != len(values):
            problems.append('%s: %d values, ours %d' % (yml, len(values), len(ours)))
        for n, (a, b) in enumerate(zip(ours, values), 1):
            if not same(a, b):
                problems.append('%s field %d: %r, fixture %r' % (yml, n, a, b))
    print('\n'.join(problems) if problems else 'ok')


main()
