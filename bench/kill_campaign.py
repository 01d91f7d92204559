"""Randomized kill campaign of the agent (bench/run): is every job printed exactly once?

The agent runs with three routed printers while the stand-in service gets a steady stream of
jobs; it is killed with SIGKILL after a uniformly random delay and started again at once, over
and over. Then it runs undisturbed until every job is confirmed, and the fake print tool's copies
(out/<printer>/, each invoice names its factorId) are matched against the confirmed jobs.
"""

import os
import random
import re
import signal
import threading
import time

POLL_MS = 1000  # the stand-in service's interval (normal and error) in this case
TOOL_SLEEP_MS = 150  # the print tool's run, so that some kills land inside it
FACTOR = re.compile(rb"\(factorId (\d+)\)")


def children(pid):
    """Pids of the process's children (the print tool is its only kind)."""
    found = []
    try:
        for tid in os.listdir("/proc/%d/task" % pid):
            with open("/proc/%d/task/%s/children" % (pid, tid)) as f:
                found += [int(x) for x in f.read().split()]
    except (FileNotFoundError, ProcessLookupError):
        pass
    return found


def gone(pid):
    """True when pid has ended (a zombie waiting for its reaper counts as ended)."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            text = f.read()
    except (FileNotFoundError, ProcessLookupError):
        return True
    return text[text.rindex(")") + 2] in "ZX"


def prints_by_printer(folder, printers):
    """{printer: {factorId: [file names]}}: whole copies only (a copy cut short has no %%EOF)."""
    counts = {}
    for printer in printers:
        per = counts.setdefault(printer, {})
        sub = os.path.join(folder, "out", printer)
        for name in os.listdir(sub) if os.path.isdir(sub) else []:
            with open(os.path.join(sub, name), "rb") as f:
                data = f.read()
            found = FACTOR.search(data)
            if found and data.rstrip().endswith(b"%%EOF"):
                per.setdefault(int(found.group(1)), []).append(name)
    return counts


EXECUTING = re.compile(r'^Executing process: .* -print-to "([^"]*)" .* "([^"]*)"$')


def tool_runs_by_life(lives):
    """{PDF file name: run} of every print tool run the agent logged: the life it ran in, whether
    that life logged the tool's end, and whether it logged the printer's result line, which the
    agent writes once the print record is committed."""
    runs = {}
    for n, lines in enumerate(lives):
        last = None
        for text in (t for _, t in lines):
            match = EXECUTING.match(text) if text.startswith("Executing process:") else None
            if match:
                last = {"life": n + 1, "printer": match.group(1), "tool_end_logged": False,
                        "result_logged": False}
                runs[os.path.basename(match.group(2))] = last
            elif last is not None and text.startswith("Process finished"):
                last["tool_end_logged"] = True
            elif last is not None and text.startswith("DownloadAndPrintPDF> "):
                last["result_logged"] = True
                last = None
    return runs


class _Feeder(threading.Thread):
    """Posts one job at the service every `every` seconds until stopped."""

    def __init__(self, service, every, next_id, make_job):
        super().__init__(daemon=True)
        self.service, self.every, self.next_id, self.make_job = service, every, next_id, make_job
        self.ids = []
        self.halt = threading.Event()
        self.failure = None

    def run(self):
        while not self.halt.is_set():
            job_id = self.next_id()
            try:
                self.service.add_jobs([self.make_job(job_id)])
            except Exception as error:  # reported by the campaign
                self.failure = error
                return
            self.ids.append(job_id)
            self.halt.wait(self.every)


def run(agent, service, printers, kills, seed, max_delay_s, job_every_s, next_id, make_job, error,
        log=None):
    """Kills the agent `kills` times; returns the counts of the campaign."""
    rng = random.Random(seed)
    feeder = _Feeder(service, job_every_s, next_id, make_job)
    in_tool = tool_survived = 0
    lives = []
    agent.start()
    feeder.start()
    started = time.monotonic()
    try:
        for n in range(kills):
            time.sleep(rng.uniform(0, max_delay_s))
            if not agent.alive():
                raise error("the agent ended on its own before kill %d (code %s); last lines: %s"
                            % (n + 1, agent.proc.returncode, [l for _, l in agent.lines[-5:]]))
            tools = children(agent.proc.pid)
            agent.proc.send_signal(signal.SIGKILL)
            agent.proc.wait(timeout=10)
            agent.reader.join(timeout=5)
            in_tool += bool(tools)
            # The print tool must not outlive the agent: a tool that went on could print after
            # the agent's restart had already sent the job to that printer again.
            end = time.monotonic() + 2
            while not all(gone(p) for p in tools) and time.monotonic() < end:
                time.sleep(0.01)
            tool_survived += sum(1 for p in tools if not gone(p))
            lives.append(list(agent.lines))
            agent.start()  # at once: the kill freed the single-instance lock
        kill_s = time.monotonic() - started
    finally:
        feeder.halt.set()
        feeder.join(timeout=10)
    if feeder.failure is not None:
        raise error("posting a job failed: %s" % feeder.failure)

    # Drain: no more kills and no more jobs; every job must get confirmed.
    ids = feeder.ids
    drain_limit = 60 + len(ids) * len(printers) * 3
    drain_start = time.monotonic()
    while True:
        confirmed = set(service.state()["confirmedIds"])
        if confirmed >= set(ids):
            break
        if time.monotonic() - drain_start > drain_limit or not agent.alive():
            break
        time.sleep(0.5)
    drain_s = time.monotonic() - drain_start
    time.sleep(POLL_MS / 1000.0 * 2)  # a print after the last confirmation would show up here
    lives.append(list(agent.lines))
    if log is not None:
        with open(log, "w") as f:
            for i, lines in enumerate(lives):
                f.write("=== life %d\n" % (i + 1))
                f.writelines("%.6f %s\n" % (t, l) for t, l in lines)

    copies = prints_by_printer(agent.folder, printers)
    runs = tool_runs_by_life(lives)
    lost, duplicates, lost_jobs, duplicate_causes = 0, 0, [], []
    for job_id in ids:
        factor = make_job(job_id)["factorId"]
        per = [len(copies[p].get(factor, [])) for p in printers]
        if job_id not in confirmed or 0 in per:
            lost += sum(1 for c in per if c == 0) or 1
            lost_jobs.append(job_id)
        for printer in printers:
            names = copies[printer].get(factor, [])
            if len(names) < 2:
                continue
            duplicates += len(names) - 1
            # The copy whose life ended before it logged the print's result is the one the next
            # life did not know about.
            for name in names:
                run = runs.get(name, {"life": None})
                if not run.get("result_logged", True):
                    duplicate_causes.append(dict(run, job=job_id))
    wanted = {make_job(i)["factorId"] for i in ids}
    strays = sum(len(n) for per in copies.values() for f, n in per.items() if f not in wanted)
    return {"seed": seed, "kills": kills, "kill_s": kill_s, "drain_s": drain_s, "jobs": len(ids),
            "confirmed": len(set(ids) & confirmed), "printers": len(printers),
            "prints": sum(len(n) for per in copies.values() for n in per.values()),
            "tool_runs": len(agent.print_runs()), "in_tool": in_tool, "tool_survived": tool_survived,
            "lost": lost, "duplicates": duplicates, "lost_jobs": lost_jobs, "duplicate_causes": duplicate_causes,
            "strays": strays}
