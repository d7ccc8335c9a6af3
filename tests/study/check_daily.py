#!/usr/bin/python3
"""Checks kelvor-export --daily over four weeks of a simulated field day.

A unit measures three samples in turn, takes a light curve a day, has its
clock set 26 hours on after two weeks, and keeps the time of a zone that
changes to daylight saving time (America/New_York, 2024-03-10). From its
archive kelvor-export writes the datasets (with the utc column), the light
curves and the daily summaries. This script computes the utc column and
every daily figure again from the datasets' and the curves' tables with
pandas, by the rules of the manual page, and requires them to agree to the
printed precision; then it requires the summaries to give back each
simulated sample's truth (kelvor-sim --print-unit) within its noise.
Exit status 0 when all agree, 1 when not, 77 (skipped) without pandas.

Usage: check_daily.py KELVOR_EXPORT KELVOR_SIM KELVOR_TEST_ARCHIVE
"""
import datetime
import math
import os
import subprocess
import sys
import tempfile

try:
    import numpy as np
    import pandas as pd
    from zoneinfo import ZoneInfo
except ImportError:
    print("pandas (python3-pandas) is missing: the daily summaries are not checked")
    sys.exit(77)

ZONE = "America/New_York"
SIM_OPTIONS = ["--field-day", "3", "--light-curves", "--wrapped", "--seed", "5",
               "--clock-reset", "14:93600"]
RESET_DAY = "2024-03-15"  # day 14: from here on the clock shows 26 h more
ABSORPTANCE = 0.84
TWILIGHT = 3600
MIDDAY = (11 * 3600, 13 * 3600)
ABOVE_EK_GAP = 3600
NPQ_FM_AGE = 16 * 3600

# Columns of the daily table and the decimals they are printed with (None:
# a count, exact).
PRINTED = {
    "datasets": None, "predawn_fv_fm": 4, "n_predawn": None, "dusk_fv_fm": 4, "n_dusk": None,
    "max_y_ii": 4, "n_light": None, "midday_y_ii": 4, "n_midday": None,
    "midday_depression": 4, "qm": 4, "max_retr": 1, "alpha": 4, "ek": 1, "retr_max": 1,
    "n_curves": None, "minutes_above_ek": 1, "n_above_ek": None, "npq_max": 3, "n_npq": None,
}

failures = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message)


def run(command, **kwargs):
    result = subprocess.run(command, capture_output=True, text=True, **kwargs)
    if result.returncode != 0:
        print(" ".join(command))
        print(result.stdout, result.stderr)
        sys.exit(1)
    return result.stdout


def expected_utc(wall):
    """The utc and time_flag columns of an instrument's wall time in ZONE."""
    naive = datetime.datetime.strptime(wall, "%Y-%m-%dT%H:%M:%S")
    zone = ZoneInfo(ZONE)
    early = naive.replace(tzinfo=zone, fold=0).astimezone(datetime.timezone.utc)
    late = naive.replace(tzinfo=zone, fold=1).astimezone(datetime.timezone.utc)
    if early != late:
        back = early.astimezone(zone).replace(tzinfo=None)
        return ("", "nonexistent") if back != naive else ("", "ambiguous")
    return (early.strftime("%Y-%m-%dT%H:%M:%SZ"), "")


def summaries_of(datasets, curves):
    """The daily figures of the datasets without a flag, by the manual's rules."""
    rows = []
    measured = datasets[datasets["qc"] == ""]
    for (unit, sample, date), day in measured.groupby(["unit", "sample", "date"], sort=True):
        day = day.sort_values("seconds", kind="stable")
        figures = {"unit": unit, "sample": sample, "date": date, "datasets": len(day)}
        light = day[day["kind"] == "light"]
        dark = day[(day["kind"] == "dark") & day["yield"].notna()]
        # Pre-dawn and dusk.
        for name, count in (("predawn_fv_fm", "n_predawn"), ("dusk_fv_fm", "n_dusk")):
            figures[name], figures[count] = math.nan, 0
        if len(light):
            before = dark[dark["seconds"] < light["seconds"].min()]
            if len(before):
                anchor = before["seconds"].max()
                chosen = before[before["seconds"] >= anchor - TWILIGHT]
                figures["predawn_fv_fm"], figures["n_predawn"] = chosen["yield"].mean(), len(chosen)
            after = dark[dark["seconds"] > light["seconds"].max()]
            if len(after):
                anchor = after["seconds"].min()
                chosen = after[after["seconds"] <= anchor + TWILIGHT]
                figures["dusk_fv_fm"], figures["n_dusk"] = chosen["yield"].mean(), len(chosen)
        with_yield = light[light["yield"].notna()]
        figures["max_y_ii"] = with_yield["yield"].max() if len(with_yield) else math.nan
        figures["n_light"] = len(with_yield)
        second = with_yield["seconds"] - with_yield["day_start"]
        midday = with_yield[(second >= MIDDAY[0]) & (second < MIDDAY[1])]
        figures["midday_y_ii"] = midday["yield"].mean() if len(midday) else math.nan
        figures["n_midday"] = len(midday)
        figures["midday_depression"] = 1 - figures["midday_y_ii"] / figures["max_y_ii"]
        figures["qm"] = 1 - figures["midday_y_ii"] / figures["dusk_fv_fm"]
        figures["max_retr"] = light["etr"].max() if light["etr"].notna().any() else math.nan
        # The day's light curves, by their first step.
        fits = curves[(curves["unit"] == unit) & (curves["sample"] == sample) &
                      (curves["date"] == date)]
        figures["n_curves"] = len(fits)
        for name in ("alpha", "ek", "retr_max"):
            figures[name] = fits[name].mean() if len(fits) else math.nan
        # Minutes above Ek.
        figures["minutes_above_ek"], figures["n_above_ek"] = math.nan, 0
        if len(fits):
            ek = figures["ek"]
            seconds, behind, counted = 0.0, 0, False
            walked = day[day["kind"] != "curve"]
            times, pars = walked["seconds"].to_numpy(), walked["PAR"].to_numpy()
            for t0, p0, t1, p1 in zip(times, pars, times[1:], pars[1:]):
                if t1 - t0 <= ABOVE_EK_GAP:
                    seconds += (t1 - t0) * (int(p0 > ek) + int(p1 > ek)) / 2
                    behind += 1 if counted else 2
                    counted = True
                else:
                    counted = False
            if behind:
                figures["minutes_above_ek"], figures["n_above_ek"] = seconds / 60, behind
        # NPQ: Fm of the latest dark measurement at most 16 h before.
        all_dark = measured[(measured["unit"] == unit) & (measured["sample"] == sample) &
                            (measured["kind"] == "dark") & (measured["Fm_prime"] > 0)]
        dark_times = all_dark["seconds"].to_numpy()
        dark_fm = all_dark["Fm_prime"].to_numpy()
        order = np.argsort(dark_times, kind="stable")
        dark_times, dark_fm = dark_times[order], dark_fm[order]
        npq = []
        for t, fm_prime in zip(light["seconds"], light["Fm_prime"]):
            at = np.searchsorted(dark_times, t, side="right")
            if fm_prime > 0 and at > 0 and t - dark_times[at - 1] <= NPQ_FM_AGE:
                npq.append((dark_fm[at - 1] - fm_prime) / fm_prime)
        figures["npq_max"] = max(npq) if npq else math.nan
        figures["n_npq"] = len(npq)
        rows.append(figures)
    return pd.DataFrame(rows)


def compare(ours, theirs):
    key = ["unit", "sample", "date"]
    merged = ours.merge(theirs, on=key, how="outer", suffixes=("_ours", "_kelvor"),
                        indicator=True)
    for _, row in merged[merged["_merge"] != "both"].iterrows():
        fail("the day %s of %s, %s is in one table only (%s)" %
             (row["date"], row["unit"], row["sample"], row["_merge"]))
    both = merged[merged["_merge"] == "both"]
    compared = 0
    for column, decimals in PRINTED.items():
        for _, row in both.iterrows():
            mine, printed = row[column + "_ours"], row[column + "_kelvor"]
            where = "%s of %s %s %s" % (column, row["unit"], row["sample"], row["date"])
            if pd.isna(mine) or pd.isna(printed):
                if not (pd.isna(mine) and pd.isna(printed)):
                    fail("%s: pandas %s, kelvor-export %s" % (where, mine, printed))
                continue
            compared += 1
            allowed = 0 if decimals is None else 0.5 * 10 ** -decimals + 1e-9 + 2e-6 * abs(mine)
            if abs(mine - printed) > allowed:
                fail("%s: pandas %.6f, kelvor-export %s" % (where, mine, printed))
    return len(both), compared


def truth_of(text):
    samples, current = {}, None
    for line in text.splitlines():
        name, value = line.split("=")
        if name == "sample":
            current = samples.setdefault(value, {})
        else:
            current[name] = float(value)
    return samples


def true_yield(leaf, par):
    return leaf["retr_max"] * math.tanh(leaf["alpha"] * par / leaf["retr_max"]) / (0.42 * par)


def dip_weight(hour):
    return math.sin(math.pi * (hour - 7) / 10) ** 2 if 7 < hour < 17 else 0.0


def check_truth(daily, datasets, truth):
    before_reset = datasets[(datasets["qc"] == "") & (datasets["date"] < RESET_DAY)]
    for sample, leaf in sorted(truth.items()):
        days = daily[daily["sample"] == sample]
        checks = [
            ("pre-dawn Fv/Fm", days["predawn_fv_fm"].mean(), leaf["fv_fm"], 0.01),
            ("dusk Fv/Fm", days["dusk_fv_fm"].mean(), leaf["fv_fm"], 0.01),
            ("alpha", days["alpha"].mean(), leaf["alpha"], 0.05 * leaf["alpha"]),
            ("rETRmax", days["retr_max"].mean(), leaf["retr_max"], 0.10 * leaf["retr_max"]),
            ("Ek", days["ek"].mean(), leaf["ek"], 0.12 * leaf["ek"]),
        ]
        # Before the reset the clock is true: the dip and Qm the leaf's truth
        # gives at the midday datasets' light and hour.
        depressions, qm_errors = [], []
        for date, summary in days[days["date"] < RESET_DAY].set_index("date").iterrows():
            midday = before_reset[(before_reset["sample"] == sample) &
                                  (before_reset["date"] == date) &
                                  (before_reset["kind"] == "light")]
            second = midday["seconds"] - midday["day_start"]
            midday = midday[(second >= MIDDAY[0]) & (second < MIDDAY[1])]
            if not len(midday) or pd.isna(summary["midday_y_ii"]):
                continue
            hours = (midday["seconds"] - midday["day_start"]) / 3600
            undepressed = np.mean([true_yield(leaf, par) for par in midday["PAR"]])
            weight = np.mean([dip_weight(hour) for hour in hours])
            depressions.append((1 - summary["midday_y_ii"] / undepressed) / weight)
            expected = np.mean([true_yield(leaf, par) * (1 - leaf["depression"] * dip_weight(hour))
                                for par, hour in zip(midday["PAR"], hours)])
            if not pd.isna(summary["qm"]):
                qm_errors.append(summary["qm"] - (1 - expected / leaf["fv_fm"]))
        checks.append(("midday depression", np.mean(depressions), leaf["depression"], 0.03))
        checks.append(("Qm less the truth's", np.mean(qm_errors), 0.0, 0.02))
        for what, found, true, tolerance in checks:
            print("%s %-20s %.4f, true %.4f" % (sample, what, found, true))
            if not abs(found - true) <= tolerance:
                fail("%s: %s %.4f is not within %.4f of the truth %.4f" %
                     (sample, what, found, tolerance, true))
        light = datasets[(datasets["sample"] == sample) & (datasets["kind"] == "light")]
        par_max = days["date"].map(light.groupby("date")["PAR"].max())
        expected_npq = 2 * par_max / (par_max + 600)  # the simulator's quenching of Fm'
        errors = (days["npq_max"] - expected_npq).dropna()
        print("%s NPQ above the truth's: mean %.3f, largest %.3f" %
              (sample, errors.mean(), errors.abs().max()))
        if not (abs(errors.mean()) < 0.06 and errors.abs().max() < 0.15):
            fail("%s: the daily NPQ strays from the simulated quenching" % sample)


def main():
    kelvor_export, kelvor_sim, test_archive = sys.argv[1:4]
    with tempfile.TemporaryDirectory() as work:
        sheet = os.path.join(work, "sheet.csv")
        truth = truth_of(run([kelvor_sim] + SIM_OPTIONS + ["--field-sheet", sheet,
                                                          "--print-unit"]))
        archive = os.path.join(work, "archive")
        unit = run([test_archive, archive] + SIM_OPTIONS).strip()
        out = {name: os.path.join(work, name + ".csv") for name in ("all", "curves", "daily")}
        run([kelvor_export, "--archive-dir", archive, "--sheet", sheet, "--time-zone", ZONE,
             "--csv", out["all"], "--curves", out["curves"], "--daily", out["daily"]])
        datasets = pd.read_csv(out["all"], dtype={"qc": str, "sample": str, "utc": str,
                                                  "time_flag": str},
                               keep_default_na=False, na_values={"Y_II": [""], "rETR": [""]})
        curves = pd.read_csv(out["curves"], dtype={"sample": str, "best_model": str},
                             keep_default_na=False, na_values=[""])
        daily = pd.read_csv(out["daily"], dtype={"sample": str}, keep_default_na=False,
                            na_values=[""])
    daily["sample"] = daily["sample"].fillna("")

    # The utc column.
    expected = [expected_utc(wall) for wall in datasets["datetime"]]
    wrong = [(wall, utc, flag, want) for wall, utc, flag, want in
             zip(datasets["datetime"], datasets["utc"], datasets["time_flag"], expected)
             if (utc, flag) != want]
    flagged = sum(1 for _, flag in expected if flag)
    print("%d datasets of unit %s; %d without a utc moment (the clock change)" %
          (len(datasets), unit, flagged))
    if flagged == 0:
        fail("no dataset falls in the hour the clock change skips")
    for wall, utc, flag, want in wrong[:5]:
        fail("%s: utc %r %r, expected %r" % (wall, utc, flag, want))

    # The datasets as the summaries take them: yields from F and Fm' exactly.
    moment = pd.to_datetime(datasets["datetime"], format="%Y-%m-%dT%H:%M:%S")
    datasets["seconds"] = (moment - pd.Timestamp("1970-01-01")) // pd.Timedelta(seconds=1)
    datasets["date"] = datasets["datetime"].str[:10]
    datasets["day_start"] = datasets["seconds"] - datasets["seconds"] % 86400
    has_yield = (datasets["Fm_prime"] > 0) & (datasets["F"] <= datasets["Fm_prime"])
    datasets["yield"] = ((datasets["Fm_prime"] - datasets["F"]) / datasets["Fm_prime"]).where(
        has_yield)
    datasets["etr"] = datasets["yield"] * datasets["PAR"] * 0.5 * ABSORPTANCE
    if not ((datasets["yield"] - datasets["Y_II"]).abs().max() <= 0.00005 + 1e-9):
        fail("Y_II of the CSV is not the yield of F and Fm'")
    best = curves[curves["best_model"].notna()].copy()
    for name, column in (("alpha", "alpha"), ("ek", "ek"), ("retr_max", "etr_max")):
        best[name] = [row[model + "_" + column] for model, (_, row) in
                      zip(best["best_model"], best.iterrows())]
    best["date"] = best["start"].str[:10]
    best["sample"] = best["sample"].fillna("")

    ours = summaries_of(datasets, best)
    days, compared = compare(ours, daily)
    print("%d days of %d samples compared, %d figures" % (days, daily["sample"].nunique(),
                                                          compared))
    if days < 3 * 25:
        fail("only %d days summarized" % days)
    check_truth(daily, datasets, truth)
    print("FAILED: %d" % len(failures) if failures else "all agree")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
