// The script of kelvor's HTML report: draws the charts from the JSON table
// the page carries (output/html_report.h) with uPlot, embedded before it.
// Times are seconds of the instrument's clock as if it were UTC, and are
// shown in UTC: exactly as the instrument stored them, whatever the zone of
// the reader. Charts out of sight are drawn when they come into view, so
// that the first screen shows at once whatever the count of datasets. When
// the first screen is drawn, #report-status holds a summary in JSON (charts
// drawn, the time taken), for the tests; kelvorReport.drawAll() draws the
// rest.
(function () {
  'use strict';
  const started = performance.now();
  const data = JSON.parse(document.getElementById('report-data').textContent);
  const columns = data.datasets;
  const count = columns.unit.length;
  // A column with no value at all comes as one null.
  for (const name of Object.keys(columns)) {
    if (columns[name] === null) columns[name] = new Array(count).fill(null);
  }
  const units = data.units;
  // The colours and shapes of the SVG plot's units, in the same order: a
  // unit is told by either.
  const COLOURS = ['#1f5fbf', '#e66100', '#1a9850', '#9b59b6', '#d62728',
                   '#8c6d31', '#e377c2', '#17becf', '#7f7f7f', '#bcbd22'];
  const SHAPES = ['circle', 'square', 'triangle', 'diamond', 'triangle-down',
                  'ring', 'open-square', 'open-triangle', 'plus', 'cross'];
  const MODEL_COLOURS = {'Jassby & Platt': '#d95f02', 'Platt': '#1b9e77',
                         'Eilers & Peeters': '#7570b3'};
  const MODEL_DASHES = {'Jassby & Platt': [], 'Platt': [8, 4], 'Eilers & Peeters': [2, 3]};
  const KIND_DARK = 'd';
  // Rows of a unit's flag table; more are counted, not listed.
  const FLAG_ROWS = 500;
  const colourOf = (unit) => COLOURS[unit % COLOURS.length];
  // Past ten units the shapes shift, so that no two units share both.
  const shapeOf = (unit) => SHAPES[(unit + Math.floor(unit / COLOURS.length)) % SHAPES.length];
  const hollow = (shape) => /^(ring|open-|plus|cross)/.test(shape);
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
  // The moment in UTC, when a time zone was declared and the time stands for one.
  const utcText = (row) => times[row] === null || columns.utc_offset[row] === null ? null :
    clockText(times[row] - columns.utc_offset[row]) + ' UTC';
  const kinds = data.kinds || '';
  // Each light curve's rows, and the curve and step of each row in one.
  const curveOfRow = new Map();
  data.curves.forEach((curve, index) => {
    curve.rows.forEach((row, step) => curveOfRow.set(row, {curve: index, step: step + 1}));
  });

  const markerSize = count > 10000 ? 4 : count > 1000 ? 5 : 7;
  const dense = count > 1000;
  const charts = [];  // {name, plot}: every chart drawn
  const timePlots = [];
  let syncingScales = false;
  let syncingUnits = false;

  // Adds a marker of `shape` at (x, y), `r` its half size, to `path`.
  function addMarker(path, shape, x, y, r) {
    switch (shape) {
      case 'square':
      case 'open-square':
        path.rect(x - r, y - r, 2 * r, 2 * r);
        break;
      case 'triangle':
      case 'open-triangle':
        path.moveTo(x, y - 1.2 * r);
        path.lineTo(x + 1.15 * r, y + 0.9 * r);
        path.lineTo(x - 1.15 * r, y + 0.9 * r);
        path.closePath();
        break;
      case 'triangle-down':
        path.moveTo(x, y + 1.2 * r);
        path.lineTo(x + 1.15 * r, y - 0.9 * r);
        path.lineTo(x - 1.15 * r, y - 0.9 * r);
        path.closePath();
        break;
      case 'diamond':
        path.moveTo(x, y - 1.3 * r);
        path.lineTo(x + 1.3 * r, y);
        path.lineTo(x, y + 1.3 * r);
        path.lineTo(x - 1.3 * r, y);
        path.closePath();
        break;
      case 'plus':
        path.moveTo(x - 1.2 * r, y);
        path.lineTo(x + 1.2 * r, y);
        path.moveTo(x, y - 1.2 * r);
        path.lineTo(x, y + 1.2 * r);
        break;
      case 'cross':
        path.moveTo(x - r, y - r);
        path.lineTo(x + r, y + r);
        path.moveTo(x - r, y + r);
        path.lineTo(x + r, y - r);
        break;
      default:  // circle, ring
        path.moveTo(x + r, y);
        path.arc(x, y, r, 0, 2 * Math.PI);
    }
  }

  // A unit's marker drawn once on a small canvas of its own, at the
  // canvas' pixel ratio: copying it to each dataset's place costs far less
  // than drawing a shape there, at tens of thousands of datasets.
  function markerSprite(shape, colour, size = markerSize) {
    const ratio = window.devicePixelRatio || 1;
    const r = size * ratio / 2;
    const side = Math.ceil(3 * r + 2);
    const sprite = document.createElement('canvas');
    sprite.width = sprite.height = side;
    const ctx = sprite.getContext('2d');
    const path = new Path2D();
    addMarker(path, shape, side / 2, side / 2, r);
    if (hollow(shape)) {
      ctx.strokeStyle = colour;
      ctx.lineWidth = 1.3 * ratio;
      ctx.stroke(path);
    } else {
      ctx.fillStyle = colour;
      ctx.fill(path);
    }
    return sprite;
  }

  // Draws the markers of series `seriesIndex` (a unit's, or the steps of
  // a light curve) inside the plotting area; uPlot draws no path for them.
  function drawMarkers(plot, seriesIndex) {
    const series = plot.series[seriesIndex];
    if (!series.show || series.kelvorSprite === undefined) return;
    const sprite = series.kelvorSprite;
    const half = sprite.width / 2;
    const xs = plot.data[0];
    const ys = plot.data[seriesIndex];
    const {left, top, width, height} = plot.bbox;
    const {min: xMin, max: xMax} = plot.scales.x;
    const {min: yMin, max: yMax} = plot.scales[series.scale];
    const ctx = plot.ctx;
    ctx.save();
    ctx.beginPath();
    ctx.rect(left, top, width, height);
    ctx.clip();
    for (let i = 0; i < ys.length; ++i) {
      const y = ys[i];
      const x = xs[i];
      if (y === null || y === undefined || x < xMin || x > xMax || y < yMin || y > yMax) continue;
      ctx.drawImage(sprite, Math.round(plot.valToPos(x, 'x', true) - half),
                    Math.round(plot.valToPos(y, series.scale, true) - half));
    }
    ctx.restore();
  }

  // A small picture of a unit's marker, for legends and tables.
  function markerPicture(unit, size) {
    const ns = 'http://www.w3.org/2000/svg';
    const svg = document.createElementNS(ns, 'svg');
    svg.setAttribute('width', size);
    svg.setAttribute('height', size);
    svg.setAttribute('viewBox', '-6 -6 12 12');
    svg.setAttribute('class', 'marker');
    const path = document.createElementNS(ns, 'path');
    const shape = shapeOf(unit);
    // The same outline as on the canvas, written as SVG path data.
    const recorder = {
      d: '',
      moveTo(x, y) { this.d += 'M' + x + ' ' + y; },
      lineTo(x, y) { this.d += 'L' + x + ' ' + y; },
      closePath() { this.d += 'Z'; },
      rect(x, y, w, h) { this.d += 'M' + x + ' ' + y + 'h' + w + 'v' + h + 'h' + (-w) + 'Z'; },
      arc(x, y, r) { this.d += 'M' + (x - r) + ' ' + y + 'a' + r + ' ' + r + ' 0 1 0 ' + 2 * r +
                     ' 0a' + r + ' ' + r + ' 0 1 0 ' + (-2 * r) + ' 0'; },
    };
    addMarker(recorder, shape, 0, 0, 4);
    path.setAttribute('d', recorder.d);
    path.setAttribute('fill', hollow(shape) ? 'none' : colourOf(unit));
    path.setAttribute('stroke', colourOf(unit));
    path.setAttribute('stroke-width', hollow(shape) ? '1.6' : '0');
    svg.appendChild(path);
    return svg;
  }

  for (const swatch of document.querySelectorAll('.swatch[data-unit]')) {
    swatch.replaceWith(markerPicture(Number(swatch.dataset.unit), 12));
  }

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

  // One series of markers per unit; a click on a unit in a legend hides or
  // shows it on every chart.
  function unitSeries(label) {
    return units.map((name, unit) => {
      const shape = shapeOf(unit);
      const colour = colourOf(unit) + (dense ? 'b0' : '');
      return {
        label: units.length === 1 ? label : (name || 'unit ' + (unit + 1)),
        stroke: colour,
        fill: colour,
        width: 0,
        spanGaps: false,
        paths: () => null,
        points: {show: false},
        kelvorSprite: markerSprite(shape, colour),
      };
    });
  }

  // The legend's marks as the units' markers.
  function markLegend(plot) {
    const rows = plot.root.querySelectorAll('.u-legend .u-series');
    rows.forEach((row, index) => {
      const mark = row.querySelector('.u-marker');
      if (index === 0 || mark === null) return;
      mark.replaceWith(markerPicture(index - 1, 12));
    });
  }

  // A unit shown or hidden on one chart is shown or hidden on all.
  function followUnits(plot, seriesIndex, change) {
    if (syncingUnits || seriesIndex === null || change.show === undefined) return;
    syncingUnits = true;
    for (const {plot: other} of charts) {
      if (other !== plot && other.kelvorUnits) other.setSeries(seriesIndex, {show: change.show});
    }
    syncingUnits = false;
  }

  // The values of `column` at `rows`, one array per unit, null where the
  // row is of another unit.
  function valuesByUnit(column, rows) {
    const byUnit = units.map(() => new Array(rows.length).fill(null));
    const unitColumn = columns.unit;
    for (let at = 0; at < rows.length; ++at) {
      const row = rows[at];
      byUnit[unitColumn[row]][at] = column[row];
    }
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

  // The span of time every time chart shows; null: all.
  let timeSpan = null;

  // A zoom or pan of one time chart moves them all.
  function followTime(plot, key) {
    if (key !== 'x' || syncingScales) return;
    syncingScales = true;
    const {min, max} = plot.scales.x;
    timeSpan = {min, max};
    for (const other of timePlots) {
      if (other !== plot) other.setScale('x', {min, max});
    }
    syncingScales = false;
  }

  // Charts are made when they come near the view; `later` holds what makes
  // each one not made yet.
  const later = new Map();  // holder -> function that draws into it
  const nearView = 'IntersectionObserver' in window ?
    new IntersectionObserver((entries) => {
      for (const entry of entries) {
        if (entry.isIntersecting) drawNow(entry.target);
      }
    }, {rootMargin: '300px'}) : null;
  // `firstScreen`: the holder may be on the first screen, which is drawn
  // before it shows (asked of the charts over time alone: each asking lays
  // out the page).
  function drawWhenSeen(holder, draw, firstScreen) {
    if (nearView === null ||
        (firstScreen && holder.getBoundingClientRect().top < window.innerHeight)) {
      draw(holder);
      return;
    }
    later.set(holder, draw);
    nearView.observe(holder);
  }
  function drawNow(holder) {
    const draw = later.get(holder);
    if (draw === undefined) return;
    later.delete(holder);
    if (nearView !== null) nearView.unobserve(holder);
    draw(holder);
  }

  // The light curves and the dark measurements along the time axis: a bar
  // over each curve's time at the top, a tick under each dark one at the
  // bottom of the plotting area.
  const darkTimes = [];
  for (let i = 0; i < count; ++i) {
    if (kinds[i] === KIND_DARK && times[i] !== null) darkTimes.push(times[i]);
  }
  const curveSpans = data.curves.map((curve) => {
    const at = curve.rows.map((row) => times[row]).filter((time) => time !== null);
    return at.length ? [Math.min(...at), Math.max(...at)] : null;
  }).filter((span) => span !== null);
  function markKinds(plot) {
    const ctx = plot.ctx;
    const {left, top, width, height} = plot.bbox;
    const ratio = window.devicePixelRatio || 1;
    const mark = Math.round(5 * ratio);
    const {min, max} = plot.scales.x;
    // One tick per column of pixels, however many dark datasets fall in it.
    const ticked = new Uint8Array(Math.ceil(width) + 1);
    for (const at of darkTimes) {
      if (at < min || at > max) continue;
      ticked[Math.round(plot.valToPos(at, 'x', true) - left)] = 1;
    }
    ctx.save();
    ctx.fillStyle = 'rgba(40, 40, 40, 0.55)';
    for (let x = 0; x < ticked.length; ++x) {
      if (ticked[x]) ctx.fillRect(left + x, top + height - mark, Math.ceil(ratio), mark);
    }
    ctx.fillStyle = 'rgba(230, 97, 0, 0.85)';
    for (const [from, to] of curveSpans) {
      if (to < min || from > max) continue;
      const x0 = Math.max(left, plot.valToPos(from, 'x', true) - ratio);
      const x1 = Math.min(left + width, plot.valToPos(to, 'x', true) + ratio);
      ctx.fillRect(x0, top, Math.max(2 * ratio, x1 - x0), mark);
    }
    ctx.restore();
  }

  // What the cursor's dataset is, beside the time.
  function timeValue(plot, value, seriesIndex, row) {
    if (value === null) return '–';
    const dataset = timed[row];
    const place = curveOfRow.get(dataset);
    const utc = utcText(dataset);
    const kind = place ? ' · light curve ' + (place.curve + 1) + ', step ' + place.step :
      kinds[dataset] === KIND_DARK ? ' · dark' : '';
    return clockText(value) + (utc ? ' (' + utc + ')' : '') + kind;
  }

  // The time series, one chart per quantity, sharing the cursor and the zoom.
  const timed = [];
  for (let i = 0; i < count; ++i) {
    if (times[i] !== null) timed.push(i);
  }
  const timeAxis = timed.map((row) => times[row]);
  const quantities = [
    {column: 'yield', label: 'Y(II)', title: 'Effective quantum yield Y(II) (Fv/Fm when dark)'},
    {column: 'etr', label: 'rETR', title: 'Relative electron transport rate rETR'},
    {column: 'par', label: 'PAR', title: 'PAR (µmol photons m⁻² s⁻¹)'},
    {column: 'temperature', label: 'Temp.', title: 'Temperature (°C)'},
    {column: 'depth', label: 'Depth', title: 'Depth (m), negative below the surface'},
  ];
  const timeCharts = document.getElementById('time-charts');
  function drawTimeChart(quantity, holder) {
    const options = {
      title: quantity.title,
      width: widthOf(timeCharts),
      height: 220,
      tzDate: utcDate,
      cursor: {sync: {key: 'time', setSeries: false}, drag: {x: true, y: false},
               points: {show: false}},
      // One dataset, or several at one time: an hour either side.
      scales: {x: {time: true,
                   range: (plot, min, max) => min === max ? [min - 3600, max + 3600] : [min, max]}},
      series: [{label: 'Time', value: timeValue}].concat(unitSeries(quantity.label)),
      axes: [{values: timeLabels, space: 100, size: 56}, {label: quantity.label, size: 60}],
      // The same right margin on every chart, whatever its last label: their
      // time axes line up.
      padding: [8, 40, 0, 0],
      hooks: {setScale: [followTime], setSeries: [followUnits], drawSeries: [drawMarkers],
              draw: [markKinds]},
    };
    const plot = new uPlot(options, [timeAxis].concat(valuesByUnit(columns[quantity.column], timed)),
                           holder);
    plot.kelvorUnits = true;
    markLegend(plot);
    panAndZoom(plot);
    if (timeSpan !== null) plot.setScale('x', timeSpan);
    hiddenUnits().forEach((unit) => plot.setSeries(unit + 1, {show: false}));
    timePlots.push(plot);
    charts.push({name: quantity.column, plot});
  }
  // The units hidden by a click in a legend.
  function hiddenUnits() {
    const shown = charts.find((chart) => chart.plot.kelvorUnits);
    if (shown === undefined) return [];
    return units.map((name, unit) => unit).filter((unit) => !shown.plot.series[unit + 1].show);
  }
  for (const quantity of quantities) {
    // Depth is the VASK-KORA's alone: no chart without it.
    if (quantity.column === 'depth' && !columns.depth.some((value) => value !== null)) continue;
    const holder = document.createElement('div');
    holder.className = 'chart';
    holder.dataset.name = quantity.column;
    timeCharts.appendChild(holder);
    drawWhenSeen(holder, (into) => drawTimeChart(quantity, into), true);
  }

  // The light response: rETR against PAR, PAR ascending.
  const lightChart = document.getElementById('light-chart');
  drawWhenSeen(lightChart, (holder) => {
    const withEtr = [];
    for (let i = 0; i < count; ++i) {
      if (columns.etr[i] !== null) withEtr.push(i);
    }
    withEtr.sort((a, b) => columns.par[a] - columns.par[b]);
    const plot = new uPlot({
      title: 'rETR against PAR',
      width: widthOf(holder),
      height: 320,
      cursor: {drag: {x: true, y: true}, points: {show: false}},
      scales: {x: {time: false}},
      series: [{label: 'PAR'}].concat(unitSeries('rETR')),
      axes: [{label: 'PAR (µmol photons m⁻² s⁻¹)'}, {label: 'rETR', size: 60}],
      hooks: {setSeries: [followUnits], drawSeries: [drawMarkers]},
    }, [withEtr.map((row) => columns.par[row])].concat(valuesByUnit(columns.etr, withEtr)),
    holder);
    plot.kelvorUnits = true;
    markLegend(plot);
    hiddenUnits().forEach((unit) => plot.setSeries(unit + 1, {show: false}));
    charts.push({name: 'light', plot});
  });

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
    for (const name of ['Model', 'Parameters (± s.e.)', 'α', 'Ek', 'rETRmax', 'R²', 'RMSE',
                        'AICc']) {
      head.appendChild(element('th', '', name));
    }
    const body = table.createTBody();
    for (const fit of curve.fits) {
      const row = body.insertRow();
      const best = fit.model === curve.best;
      if (best) row.className = 'best';
      row.appendChild(element('td', 'model', fit.model + (best ? ' (best)' : ''))).style.color =
          MODEL_COLOURS[fit.model] || '';
      if (fit.problem !== undefined) {
        const cell = row.appendChild(element('td', 'problem', 'not fitted: ' + fit.problem));
        cell.colSpan = 7;
        continue;
      }
      const parameters = row.appendChild(element('td', 'parameters'));
      for (const [name, value, error] of fit.parameters) {
        parameters.appendChild(element('div', '', name + ' ' + figure(value) + ' ± ' +
                                       figure(error)));
      }
      if (fit.eopt !== undefined) parameters.appendChild(element('div', '', 'Eopt ' + figure(fit.eopt)));
      for (const value of [fit.alpha, fit.ek, fit.etrMax, fit.r2, fit.rmse, fit.aicc]) {
        row.appendChild(element('td', 'number', figure(value)));
      }
    }
    return table;
  }

  // The best model's fitted figures, in words, under a curve's chart.
  function bestLine(curve) {
    const fit = curve.fits.find((one) => one.model === curve.best && one.line !== undefined);
    if (fit === undefined) return 'No model could be fitted to this curve.';
    return 'Best: ' + fit.model + (curve.deltaAic === null ? '' :
        ' (the next model’s AICc ' + figure(curve.deltaAic) + ' higher)') + ': α ' +
        figure(fit.alpha) + ', Ek ' + figure(fit.ek) + ' µmol photons m⁻² s⁻¹, rETRmax ' +
        figure(fit.etrMax) + '.';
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
    // The best model's line is the widest and drawn first; the dashed and
    // dotted lines of the others stay visible on top of it.
    const order = fitted.map((fit, at) => at)
        .sort((a, b) => (fitted[b].model === curve.best) - (fitted[a].model === curve.best));
    const plot = new uPlot({
      width: Math.min(420, widthOf(curveCharts)),
      height: 220,
      scales: {x: {time: false}},
      legend: {show: true, live: false},
      cursor: {points: {show: false}},
      series: [{label: 'PAR'}]
          .concat(order.map((at) => ({
            label: fitted[at].model, stroke: MODEL_COLOURS[fitted[at].model] || '#000000',
            width: fitted[at].model === curve.best ? 3 : 1.8,
            dash: MODEL_DASHES[fitted[at].model] || [], spanGaps: true, points: {show: false}})))
          .concat([{label: 'rETR of a step', stroke: '#222222', fill: '#222222', width: 0,
                    paths: () => null, points: {show: false},
                    kelvorSprite: markerSprite('circle', '#222222', 6)}]),
      axes: [{label: 'PAR (µmol photons m⁻² s⁻¹)'}, {label: 'rETR', size: 50}],
      hooks: {drawSeries: [drawMarkers]},
    }, [axis].concat(order.map((at) => lines[at]), [steps]), holder);
    charts.push({name: 'curve ' + curve.start, plot});
    ++curvesDrawn;
  }

  // The field sheet's values of dataset `row`, for a caption: " · site A, plot 3".
  function sheetText(row) {
    if (!data.sheet || row === undefined || data.sheet.of[row] === null) return '';
    const values = data.sheet.rows[data.sheet.of[row]];
    const named = data.sheet.columns.map((column, at) => values[at] ? column + ' ' + values[at] : '')
        .filter((text) => text !== '');
    return named.length ? ' · ' + named.join(', ') : '';
  }

  if (data.curves.length === 0) {
    curveCharts.appendChild(element('p', 'none',
        'No light curve among these datasets (at least 5 datasets of one unit, PAR rising ' +
        'from each to the next, at most 60 s apart).'));
  }
  data.curves.forEach((curve, index) => {
    const card = element('figure', 'curve');
    card.id = 'curve-' + (index + 1);
    const withoutYield = curve.steps.filter((value, at) => at % 2 === 1 && value === null).length;
    const caption = element('figcaption', '', 'Light curve ' + (index + 1) + ' · ' +
        curve.start + (curve.unit ? ' · ' + curve.unit : '') + ' · ' + curve.steps.length / 2 +
        ' steps' + (withoutYield ? ', ' + withoutYield + ' without a yield' : '') +
        sheetText(curve.rows[0]) + ' ');
    if (curve.rows.length && times[curve.rows[0]] !== null) {
      caption.appendChild(showButton(curve.rows[0]));
    }
    card.appendChild(caption);
    const holder = element('div', 'curve-chart');
    card.appendChild(holder);
    curveCharts.appendChild(card);
    // The words and the table come with the chart: hundreds of curves cost
    // nothing until they are seen.
    drawWhenSeen(holder, (into) => {
      drawCurve(curve, into);
      card.appendChild(element('p', 'best-fit', bestLine(curve)));
      card.appendChild(fitTable(curve));
    });
  });

  // Shows dataset `row` on the time charts: a span around it, the cursor on it.
  function showDataset(row) {
    const at = times[row];
    if (at === null) return;
    for (const holder of timeCharts.children) drawNow(holder);
    if (timePlots.length === 0) return;
    const {min, max} = timePlots[0].scales.x;
    const half = Math.max(60, Math.min((max - min) / 2, 3 * 86400));
    timePlots[0].setScale('x', {min: at - half, max: at + half});
    const plot = timePlots[0];
    const value = columns.yield[row];
    plot.setCursor({left: plot.valToPos(at, 'x'),
                    top: value === null ? 0 : plot.valToPos(value, 'y')});
    document.getElementById('series').scrollIntoView();
  }
  function showButton(row) {
    const show = element('button', 'show', 'show');
    show.type = 'button';
    show.title = 'Show it on the charts over time';
    show.addEventListener('click', () => showDataset(row));
    return show;
  }

  // The flagged datasets, a table per unit; each row the anchor of its dataset.
  const flagTables = document.getElementById('flag-tables');
  const sheet = data.sheet;
  const anchors = new Map();  // anchor -> row
  units.forEach((name, unit) => {
    const rows = [];
    for (let i = 0; i < count; ++i) {
      if (columns.unit[i] === unit && columns.flags[i] !== 0) rows.push(i);
    }
    if (rows.length === 0) return;
    const part = element('div', 'flags-of-unit');
    part.id = 'flags-' + unit;
    const heading = part.appendChild(element('h3', '', ' ' + (name || 'Unit ' + (unit + 1)) +
        ': ' + rows.length + ' flagged'));
    heading.prepend(markerPicture(unit, 12));
    const table = element('table', 'flagged');
    const head = table.createTHead().insertRow();
    const titles = ['Dataset', 'Time (instrument clock)']
        .concat(columns.utc_offset.some((value) => value !== null) ? ['UTC'] : [])
        .concat(['Kind', 'Flags'], sheet ? sheet.columns : [], ['']);
    for (const title of titles) head.appendChild(element('th', '', title));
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
      if (titles.includes('UTC')) line.insertCell().textContent = utcText(row) || '';
      const place = curveOfRow.get(row);
      const kindCell = line.insertCell();
      if (place) {
        const toCurve = element('a', '', 'light curve ' + (place.curve + 1) + ', step ' +
                                place.step);
        toCurve.href = '#curve-' + (place.curve + 1);
        kindCell.appendChild(toCurve);
      } else {
        kindCell.textContent = kinds[row] === KIND_DARK ? 'dark' : 'light';
      }
      line.insertCell().textContent = data.flags
          .filter((flag, bit) => (columns.flags[row] & (1 << bit)) !== 0).join(' | ');
      if (sheet) {
        const values = sheet.of[row] === null ? [] : sheet.rows[sheet.of[row]];
        sheet.columns.forEach((column, at) => {
          line.insertCell().textContent = values[at] || '';
        });
      }
      line.insertCell().appendChild(showButton(row));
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
      for (const {plot} of charts) {
        if (!plot.kelvorUnits) continue;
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
  const nextFrame = () => new Promise((done) => requestAnimationFrame(() => done()));

  // For the tests and the curious: the charts, a way to set the time span,
  // and one to draw every chart not drawn yet.
  window.kelvorReport = {
    timeRanges: () => timePlots.map((plot) => [plot.scales.x.min, plot.scales.x.max]),
    setTimeRange: (min, max) => timePlots.length && timePlots[0].setScale('x', {min, max}),
    drawAll: () => {
      for (const holder of Array.from(later.keys())) drawNow(holder);
      return nextFrame().then(() => ({
        charts: charts.length, curvesDrawn,
        blank: charts.filter((chart) => dataPixels(chart.plot) === 0).map((chart) => chart.name),
      }));
    },
  };
  requestAnimationFrame(() => {
    const status = document.getElementById('report-status');
    status.textContent = JSON.stringify({
      datasets: count, charts: charts.length, curves: data.curves.length, curvesDrawn,
      flagged: anchors.size, milliseconds: Math.round(performance.now() - started),
    });
    status.dataset.done = 'true';
  });
})();
