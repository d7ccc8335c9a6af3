// The script of kelvor's HTML report: draws the charts from the JSON table
// the page carries (output/html_report.h) with uPlot, embedded before it.
// Times are seconds of the instrument's clock as if it were UTC, and are
// shown in UTC: exactly as the instrument stored them, whatever the zone of
// the reader. When everything is drawn, #report-status holds a summary in
// JSON (charts drawn, charts left blank, the time taken), for the tests.
(function () {
  'use strict';
  const started = performance.now();
  const data = JSON.parse(document.getElementById('report-data').textContent);
  const columns = data.datasets;
  // A column with no value at all comes as one null.
  for (const name of Object.keys(columns)) {
    if (columns[name] === null) columns[name] = new Array(columns.unit.length).fill(null);
  }
  const units = data.units;
  const count = columns.unit.length;
  // The colours of the SVG plot's units, in the same order.
  const COLOURS = ['#1f5fbf', '#e66100', '#1a9850', '#9b59b6', '#d62728',
                   '#8c6d31', '#e377c2', '#17becf', '#7f7f7f', '#bcbd22'];
  const MODEL_COLOURS = {'Jassby & Platt': '#d95f02', 'Platt': '#1b9e77',
                         'Eilers & Peeters': '#7570b3'};
  // Light curves drawn at once; more are drawn as they come into view.
  const CURVES_AT_ONCE = 24;
  // Rows of a unit's flag table; more are counted, not listed.
  const FLAG_ROWS = 500;
  const colourOf = (unit) => COLOURS[unit % COLOURS.length];
  const utcDate = (seconds) => uPlot.tzDate(new Date(seconds * 1e3), 'Etc/UTC');
  const clockText = (seconds) =>
    new Date(seconds * 1e3).toISOString().slice(0, 19).replace('T', ' ');

  // The instrument's time of every dataset, or null.
  const times = new Array(count);
  let clock = 0;
  for (let i = 0; i < count; ++i) {
    const step = columns.seconds_step[i];
    if (step === null) {
      times[i] = null;
    } else {
      clock += step;
      times[i] = clock;
    }
  }

  for (const swatch of document.querySelectorAll('.swatch[data-unit]')) {
    swatch.style.background = colourOf(Number(swatch.dataset.unit));
  }

  const markerSize = count > 10000 ? 2 : count > 1000 ? 3 : 5;
  const dense = count > 1000;
  const charts = [];  // {name, plot}
  const timePlots = [];
  let syncingScales = false;

  // Time axis labels, by the step between ticks: years, months, days, or
  // the time of day with the date under the first tick of each day.
  function timeLabels(plot, splits, axis, space, step) {
    let lastDay = null;
    return splits.map((at) => {
      const text = clockText(at);
      const day = text.slice(0, 10);
      if (step >= 360 * 86400) return text.slice(0, 4);
      if (step >= 28 * 86400) return text.slice(0, 7);
      if (step >= 86400) return day;
      const time = step < 60 ? text.slice(11, 19) : text.slice(11, 16);
      const label = day === lastDay ? time : time + '\n' + day;
      lastDay = day;
      return label;
    });
  }

  function widthOf(element) {
    return Math.max(200, Math.floor(element.clientWidth || document.body.clientWidth - 32));
  }

  // One series of markers per unit.
  function unitSeries(label) {
    return units.map((name, unit) => ({
      label: units.length === 1 ? label : (name || 'unit ' + (unit + 1)),
      stroke: colourOf(unit),
      fill: colourOf(unit),
      width: 0,
      spanGaps: false,
      paths: () => null,
      points: {show: true, space: 0, size: markerSize, width: 0,
               fill: colourOf(unit) + (dense ? 'aa' : '')},
    }));
  }

  // The values of `column` at `rows`, one array per unit, null where the
  // row is of another unit.
  function valuesByUnit(column, rows) {
    const byUnit = units.map(() => new Array(rows.length).fill(null));
    rows.forEach((row, at) => {
      byUnit[columns.unit[row]][at] = column[row];
    });
    return byUnit;
  }

  // The mouse on a chart: Ctrl+wheel (or a touchpad's pinch) zooms around
  // the pointer, Shift+drag (or the middle button) pans; both on the time
  // axis, every time chart alike.
  function panAndZoom(plot) {
    plot.over.addEventListener('wheel', (event) => {
      if (!event.ctrlKey) return;
      event.preventDefault();
      const rect = plot.over.getBoundingClientRect();
      const at = plot.posToVal(event.clientX - rect.left, 'x');
      const {min, max} = plot.scales.x;
      const factor = event.deltaY < 0 ? 0.75 : 1 / 0.75;
      plot.setScale('x', {min: at - (at - min) * factor, max: at + (max - at) * factor});
    }, {passive: false});
    plot.root.addEventListener('mousedown', (event) => {
      if (!event.shiftKey && event.button !== 1) return;
      event.preventDefault();
      event.stopPropagation();
      const startX = event.clientX;
      const {min, max} = plot.scales.x;
      const perPixel = (max - min) / plot.over.clientWidth;
      const move = (moved) => {
        const shift = (moved.clientX - startX) * perPixel;
        plot.setScale('x', {min: min - shift, max: max - shift});
      };
      const up = () => {
        document.removeEventListener('mousemove', move);
        document.removeEventListener('mouseup', up);
      };
      document.addEventListener('mousemove', move);
      document.addEventListener('mouseup', up);
    }, true);
  }

  // A zoom or pan of one time chart moves them all.
  function followTime(plot, key) {
    if (key !== 'x' || syncingScales) return;
    syncingScales = true;
    const {min, max} = plot.scales.x;
    for (const other of timePlots) {
      if (other !== plot) other.setScale('x', {min, max});
    }
    syncingScales = false;
  }

  // The time series, one chart per quantity, sharing the cursor and the zoom.
  const timed = [];
  for (let i = 0; i < count; ++i) {
    if (times[i] !== null) timed.push(i);
  }
  const timeAxis = timed.map((row) => times[row]);
  const quantities = [
    {column: 'yield', label: 'Y(II)', title: 'Effective quantum yield Y(II)'},
    {column: 'etr', label: 'rETR', title: 'Relative electron transport rate rETR'},
    {column: 'par', label: 'PAR', title: 'PAR (µmol photons m⁻² s⁻¹)'},
    {column: 'temperature', label: 'Temp.', title: 'Temperature (°C)'},
    {column: 'depth', label: 'Depth', title: 'Depth (m), negative below the surface'},
  ];
  const timeCharts = document.getElementById('time-charts');
  for (const quantity of quantities) {
    const values = columns[quantity.column];
    // Depth is the VASK-KORA's alone: no chart without it.
    if (quantity.column === 'depth' && !values.some((value) => value !== null)) continue;
    const holder = document.createElement('div');
    holder.className = 'chart';
    timeCharts.appendChild(holder);
    const options = {
      title: quantity.title,
      width: widthOf(timeCharts),
      height: 220,
      tzDate: utcDate,
      cursor: {sync: {key: 'time', setSeries: false}, drag: {x: true, y: false}},
      // One dataset, or several at one time: an hour either side.
      scales: {x: {time: true,
                   range: (plot, min, max) => min === max ? [min - 3600, max + 3600] : [min, max]}},
      series: [{label: 'Time', value: (plot, value) => value === null ? '–' : clockText(value)}]
          .concat(unitSeries(quantity.label)),
      axes: [{values: timeLabels, space: 100, size: 56}, {label: quantity.label, size: 60}],
      // The same right margin on every chart, whatever its last label: their
      // time axes line up.
      padding: [8, 40, 0, 0],
      hooks: {setScale: [followTime]},
    };
    const plot = new uPlot(options, [timeAxis].concat(valuesByUnit(values, timed)), holder);
    panAndZoom(plot);
    timePlots.push(plot);
    charts.push({name: quantity.column, plot});
  }

  // The light response: rETR against PAR, PAR ascending.
  const withEtr = [];
  for (let i = 0; i < count; ++i) {
    if (columns.etr[i] !== null) withEtr.push(i);
  }
  withEtr.sort((a, b) => columns.par[a] - columns.par[b]);
  const lightChart = document.getElementById('light-chart');
  const light = new uPlot({
    title: 'rETR against PAR',
    width: widthOf(lightChart),
    height: 320,
    cursor: {drag: {x: true, y: true}},
    scales: {x: {time: false}},
    series: [{label: 'PAR'}].concat(unitSeries('rETR')),
    axes: [{label: 'PAR (µmol photons m⁻² s⁻¹)'}, {label: 'rETR', size: 60}],
  }, [withEtr.map((row) => columns.par[row])].concat(valuesByUnit(columns.etr, withEtr)),
  lightChart);
  charts.push({name: 'light', plot: light});

  // Each light curve: its steps, its fitted lines, and a table of the fits.
  const curveCharts = document.getElementById('curve-charts');
  const figure = (value) => value === null || value === undefined ? '' :
    Math.abs(value) >= 1e4 || (value !== 0 && Math.abs(value) < 1e-3) ?
      value.toExponential(3) : String(Number(value.toPrecision(4)));
  let curvesDrawn = 0;

  function element(tag, className, text) {
    const made = document.createElement(tag);
    if (className) made.className = className;
    if (text !== undefined) made.textContent = text;
    return made;
  }

  function fitTable(curve) {
    const table = element('table', 'fits');
    const head = table.createTHead().insertRow();
    for (const name of ['Model', 'Parameters (± s.e.)', 'rETRmax', 'Ek', 'R²', 'RMSE']) {
      head.appendChild(element('th', '', name));
    }
    const body = table.createTBody();
    for (const fit of curve.fits) {
      const row = body.insertRow();
      row.appendChild(element('td', 'model', fit.model)).style.color =
          MODEL_COLOURS[fit.model] || '';
      if (fit.problem !== undefined) {
        const cell = row.appendChild(element('td', 'problem', 'not fitted: ' + fit.problem));
        cell.colSpan = 5;
        continue;
      }
      const parameters = row.appendChild(element('td', 'parameters'));
      for (const [name, value, error] of fit.parameters) {
        parameters.appendChild(element('div', '', name + ' ' + figure(value) + ' ± ' +
                                       figure(error)));
      }
      if (fit.eopt !== undefined) parameters.appendChild(element('div', '', 'Eopt ' + figure(fit.eopt)));
      for (const value of [fit.etrMax, fit.ek, fit.r2, fit.rmse]) {
        row.appendChild(element('td', 'number', figure(value)));
      }
    }
    return table;
  }

  function drawCurve(curve, holder) {
    const parAt = new Set();
    for (let i = 0; i < curve.steps.length; i += 2) parAt.add(curve.steps[i]);
    const fitted = curve.fits.filter((fit) => fit.line !== undefined);
    // The lines' rETR at PAR evenly spaced from 0 to lineParMax.
    const lineParAt = (at, line) => curve.lineParMax * at / (line.length - 1);
    for (const fit of fitted) {
      fit.line.forEach((value, at) => parAt.add(lineParAt(at, fit.line)));
    }
    const axis = Array.from(parAt).sort((a, b) => a - b);
    const place = new Map(axis.map((par, at) => [par, at]));
    const steps = new Array(axis.length).fill(null);
    for (let i = 0; i < curve.steps.length; i += 2) {
      steps[place.get(curve.steps[i])] = curve.steps[i + 1];
    }
    const lines = fitted.map((fit) => {
      const line = new Array(axis.length).fill(null);
      fit.line.forEach((value, at) => {
        line[place.get(lineParAt(at, fit.line))] = value;
      });
      return line;
    });
    const plot = new uPlot({
      width: Math.min(420, widthOf(curveCharts)),
      height: 220,
      scales: {x: {time: false}},
      legend: {show: false},
      series: [{label: 'PAR'},
        {label: 'rETR', stroke: '#222222', paths: () => null,
         points: {show: true, space: 0, size: 7, fill: '#222222'}}]
          .concat(fitted.map((fit) => ({
            label: fit.model, stroke: MODEL_COLOURS[fit.model] || '#000000', width: 1.5,
            spanGaps: true, points: {show: false}}))),
      axes: [{label: 'PAR'}, {label: 'rETR', size: 50}],
    }, [axis, steps].concat(lines), holder);
    charts.push({name: 'curve ' + curve.start, plot});
    ++curvesDrawn;
  }

  const waiting = new Map();  // holder -> curve
  const laterCurves = 'IntersectionObserver' in window ?
    new IntersectionObserver((entries) => {
      for (const entry of entries) {
        if (!entry.isIntersecting || !waiting.has(entry.target)) continue;
        drawCurve(waiting.get(entry.target), entry.target);
        waiting.delete(entry.target);
        laterCurves.unobserve(entry.target);
      }
    }, {rootMargin: '400px'}) : null;
  if (data.curves.length === 0) {
    curveCharts.appendChild(element('p', 'none',
        'No light curve among these datasets (at least 5 datasets of one unit, PAR rising ' +
        'from each to the next, at most 60 s apart).'));
  }
  data.curves.forEach((curve, index) => {
    const card = element('figure', 'curve');
    card.id = 'curve-' + (index + 1);
    const withoutYield = curve.steps.filter((value, at) => at % 2 === 1 && value === null).length;
    card.appendChild(element('figcaption', '', curve.start +
        (curve.unit ? ' · ' + curve.unit : '') + ' · ' + curve.steps.length / 2 + ' steps' +
        (withoutYield ? ', ' + withoutYield + ' without a yield' : '')));
    const holder = element('div', 'curve-chart');
    card.appendChild(holder);
    card.appendChild(fitTable(curve));
    curveCharts.appendChild(card);
    if (index < CURVES_AT_ONCE || laterCurves === null) {
      drawCurve(curve, holder);
    } else {
      waiting.set(holder, curve);
      laterCurves.observe(holder);
    }
  });

  // Shows dataset `row` on the time charts: a span around it, the cursor on it.
  function showDataset(row) {
    const at = times[row];
    if (at === null || timePlots.length === 0) return;
    const {min, max} = timePlots[0].scales.x;
    const half = Math.max(60, Math.min((max - min) / 2, 3 * 86400));
    timePlots[0].setScale('x', {min: at - half, max: at + half});
    const plot = timePlots[0];
    const value = columns.yield[row];
    plot.setCursor({left: plot.valToPos(at, 'x'),
                    top: value === null ? 0 : plot.valToPos(value, 'y')});
    document.getElementById('series').scrollIntoView();
  }

  // The flagged datasets, a table per unit; each row the anchor of its dataset.
  const flagTables = document.getElementById('flag-tables');
  const anchors = new Map();  // anchor -> row
  units.forEach((name, unit) => {
    const rows = [];
    for (let i = 0; i < count; ++i) {
      if (columns.unit[i] === unit && columns.flags[i] !== 0) rows.push(i);
    }
    if (rows.length === 0) return;
    const part = element('div', 'flags-of-unit');
    part.id = 'flags-' + unit;
    part.appendChild(element('h3', '', (name || 'Unit ' + (unit + 1)) + ': ' + rows.length +
        ' flagged'));
    const table = element('table', 'flagged');
    const head = table.createTHead().insertRow();
    for (const title of ['Dataset', 'Time (instrument clock)', 'Flags', '']) {
      head.appendChild(element('th', '', title));
    }
    const body = table.createTBody();
    for (const row of rows.slice(0, FLAG_ROWS)) {
      let anchor = 'dataset-' + unit + '-' + columns.number[row];
      for (let again = 2; anchors.has(anchor); ++again) {
        anchor = 'dataset-' + unit + '-' + columns.number[row] + '-' + again;
      }
      anchors.set(anchor, row);
      const line = body.insertRow();
      line.id = anchor;
      const link = element('a', '', String(columns.number[row]));
      link.href = '#' + anchor;
      line.insertCell().appendChild(link);
      line.insertCell().textContent = times[row] === null ? '' : clockText(times[row]);
      line.insertCell().textContent = data.flags
          .filter((flag, bit) => (columns.flags[row] & (1 << bit)) !== 0).join(' | ');
      const show = element('button', 'show', 'show');
      show.type = 'button';
      show.addEventListener('click', () => showDataset(row));
      line.insertCell().appendChild(show);
    }
    table.appendChild(body);
    part.appendChild(table);
    if (rows.length > FLAG_ROWS) {
      part.appendChild(element('p', 'more', (rows.length - FLAG_ROWS) +
          ' more flagged datasets: the CSV table (--csv) lists every one.'));
    }
    flagTables.appendChild(part);
  });
  if (flagTables.childElementCount === 0) {
    flagTables.appendChild(element('p', 'none', 'No dataset is flagged.'));
  }
  // Opened at a dataset's anchor, the charts show it too.
  const jumpToAnchor = () => {
    const row = anchors.get(decodeURIComponent(location.hash.slice(1)));
    if (row === undefined) return;
    document.getElementById(location.hash.slice(1)).scrollIntoView();
  };
  window.addEventListener('hashchange', jumpToAnchor);
  jumpToAnchor();

  let resizing = 0;
  window.addEventListener('resize', () => {
    clearTimeout(resizing);
    resizing = setTimeout(() => {
      for (const plot of timePlots.concat([light])) {
        plot.setSize({width: widthOf(plot.root.parentNode), height: plot.height});
      }
    }, 100);
  });

  // Pixels of data in a chart's plotting area: what the grid (faint) is not.
  function dataPixels(plot) {
    const {left, top, width, height} = plot.bbox;
    if (width <= 0 || height <= 0) return 0;
    const pixels = plot.ctx.getImageData(left, top, width, height).data;
    let drawn = 0;
    for (let i = 3; i < pixels.length; i += 4) {
      if (pixels[i] >= 128) ++drawn;
    }
    return drawn;
  }

  // For the tests and the curious: the charts, and a way to set the time span.
  window.kelvorReport = {
    timeRanges: () => timePlots.map((plot) => [plot.scales.x.min, plot.scales.x.max]),
    setTimeRange: (min, max) => timePlots.length && timePlots[0].setScale('x', {min, max}),
  };
  requestAnimationFrame(() => {
    const blank = charts.filter((chart) => dataPixels(chart.plot) === 0)
        .map((chart) => chart.name);
    const status = document.getElementById('report-status');
    status.textContent = JSON.stringify({
      datasets: count, charts: charts.length, blank, curves: data.curves.length, curvesDrawn,
      flagged: anchors.size, milliseconds: Math.round(performance.now() - started),
    });
    status.dataset.done = 'true';
  });
})();
