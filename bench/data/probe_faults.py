#!/usr/bin/env python3
"""Faults made on purpose, counted: damaged data files given to `norvapbk check`, and stations
killed with SIGKILL while they enter cards. Everything happens in a temporary folder of its own.

usage: bench/data/probe_faults.py BUILD-DIR [damage|kills|both] [--runs N]
  damage: 4 kinds of damage (a bit flipped in a key page, in a table page, the file cut short,
          its first page zeroed), N files each, each checked; counts the verdicts, and the
          files `check` passed whose cards or phones read back changed (silent damage).
  kills:  two stations (the test program's station mode) entering cards on one file, one of
          them killed at a random moment, N times; then one more open, and the count of primed
          cards, phones of primed cards, phones without a card, and saved cards missing.
"""
import os, random, shutil, signal, sqlite3, subprocess, sys, tempfile, time

build = os.path.abspath(sys.argv[1])
what = sys.argv[2] if len(sys.argv) > 2 and not sys.argv[2].startswith('--') else 'both'
runs = int(sys.argv[sys.argv.index('--runs') + 1]) if '--runs' in sys.argv else 30
program = os.path.join(build, 'norvapbk')
station = os.path.join(build, 'tests', 'data', 'tst_changes')
rng = random.Random(23)


def run(args, cwd):
    env = dict(os.environ, NORVAPBK_CONFIG_DIR=cwd, QT_QPA_PLATFORM='offscreen')
    return subprocess.run([program] + args, cwd=cwd, env=env, capture_output=True, text=True, timeout=600)


def contents(path):
    try:
        db = sqlite3.connect('file:%s?mode=ro' % path, uri=True)
        cards = db.execute('SELECT CARDID, NAME, ADDRESS, CONTACT, NOTES FROM Name ORDER BY CARDID').fetchall()
        phones = db.execute('SELECT PHONEID, CARDID, PHONE FROM Phone ORDER BY PHONEID').fetchall()
        db.close()
        return cards, phones
    except sqlite3.Error:
        return None


def damage_probe(work):
    base = os.path.join(work, 'base')
    os.mkdir(base)
    with open(os.path.join(base, 'cards.csv'), 'w') as f:
        f.write('Name,Contact,Address 1,Address 2,Address 3,Notes,Phone 1,Type 1,Phone 2,Type 2\n')
        for i in range(2000):
            f.write('Card %04d,Contact %04d,%d High Street,,,Notes of card %d,555-%04d,HOME,556-%04d,FAX\n'
                    % (i, i, i, i, i, i))
    assert run(['import', 'cards.csv'], base).returncode == 0
    data = os.path.join(base, 'NorvaPBK.db')
    db = sqlite3.connect(data)
    db.execute('PRAGMA wal_checkpoint(TRUNCATE)')
    db.execute('PRAGMA journal_mode=DELETE')
    pages = db.execute("SELECT name, pageno FROM dbstat WHERE pagetype = 'leaf' OR pagetype = 'internal'").fetchall()
    page_size = db.execute('PRAGMA page_size').fetchone()[0]
    db.close()
    good = contents(data)
    key_pages = [p for n, p in pages if n.startswith(('Name_', 'Phone_'))]
    table_pages = [p for n, p in pages if n in ('Name', 'Phone')]
    size = os.path.getsize(data)
    rows = []
    for kind in ('bit in a key page', 'bit in a table page', 'cut short', 'first page zeroed'):
        verdicts = {'DAMAGED': 0, 'passed': 0, 'passed, text changed': 0, 'empty': 0, 'no verdict': 0}
        for n in range(runs):
            folder = os.path.join(work, '%s-%d' % (kind.replace(' ', '-'), n))
            os.mkdir(folder)
            path = os.path.join(folder, 'NorvaPBK.db')
            shutil.copy(data, path)
            with open(path, 'r+b') as f:
                if kind.startswith('bit'):
                    page = rng.choice(key_pages if 'key' in kind else table_pages)
                    at = (page - 1) * page_size + rng.randrange(8, page_size)
                    f.seek(at)
                    byte = f.read(1)[0]
                    f.seek(at)
                    f.write(bytes([byte ^ (1 << rng.randrange(8))]))
                elif kind == 'cut short':
                    f.truncate(rng.randrange(page_size, size))
                else:
                    f.write(bytes(page_size))
            result = run(['check', 'NorvaPBK.db'], folder)
            if ': DAMAGED' in result.stdout:
                verdicts['DAMAGED'] += 1
            elif 'no damage found' in result.stdout:
                verdicts['passed, text changed' if contents(path) != good else 'passed'] += 1
            elif ': empty' in result.stdout:
                verdicts['empty'] += 1
            else:
                verdicts['no verdict'] += 1
            shutil.rmtree(folder)
        rows.append((kind, runs, verdicts))
    print('| damage | files | DAMAGED | passed | passed, text changed (silent) | empty | no verdict |')
    print('|---|---|---|---|---|---|---|')
    for kind, n, v in rows:
        print('| %s | %d | %d | %d | %d | %d | %d |' % (kind, n, v['DAMAGED'], v['passed'], v['passed, text changed'],
                                                   v['empty'], v['no verdict']))


def kills_probe(work):
    folder = os.path.join(work, 'stations')
    os.mkdir(folder)
    env = dict(os.environ, NORVA_CHILD_STATION='loop', QT_QPA_PLATFORM='offscreen', NORVAPBK_CONFIG_DIR=folder)
    saved = set()

    def start():
        return subprocess.Popen([station], cwd=folder, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)

    def drain(p):
        for line in p.stdout:
            if line.startswith('saved '):
                saved.add(int(line.split()[1]))

    other = start()
    for n in range(runs):
        victim = start()
        time.sleep(rng.uniform(0.05, 0.4))
        victim.send_signal(signal.SIGKILL)
        victim.wait()
        drain(victim)
    other.send_signal(signal.SIGKILL)
    other.wait()
    drain(other)
    data = os.path.join(folder, 'NorvaPBK.db')
    db = sqlite3.connect(data)
    before = db.execute('SELECT count(*) FROM Name WHERE VERSION <= 0').fetchone()[0]
    db.close()
    run(['export', 'after.csv'], folder)  # one more station opens the file, as any would
    db = sqlite3.connect(data)
    q = lambda sql: db.execute(sql).fetchone()[0]
    primed = q('SELECT count(*) FROM Name WHERE VERSION <= 0')
    primed_phones = q('SELECT count(*) FROM Phone WHERE CARDID IN (SELECT CARDID FROM Name WHERE VERSION <= 0)')
    orphans = q('SELECT count(*) FROM Phone WHERE CARDID NOT IN (SELECT CARDID FROM Name)')
    present = {r[0] for r in db.execute('SELECT CARDID FROM Name WHERE VERSION > 0')}
    db.close()
    print('| kills | primed cards left by the killed | after the next open | their phones | phones without a card | saved cards lost |')
    print('|---|---|---|---|---|---|')
    print('| %d (+1) | %d | %d | %d | %d | %d of %d |' % (runs, before, primed, primed_phones, orphans,
                                                      len(saved - present), len(saved)))


work = tempfile.mkdtemp(prefix='norva-probe-')
try:
    if what in ('damage', 'both'):
        damage_probe(work)
    if what in ('kills', 'both'):
        kills_probe(work)
finally:
    shutil.rmtree(work, ignore_errors=True)
