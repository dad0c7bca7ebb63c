// Script of qrlogin.html (kept out of the page: its Content-Security-Policy allows no inline script).
(function () {
  'use strict';
  var $ = function (id) { return document.getElementById(id); };
  var codeId = '', timer = 0;

  function hash(text) {
    var h = 2166136261;
    for (var i = 0; i < text.length; i++) { h ^= text.charCodeAt(i); h = Math.imul(h, 16777619) >>> 0; }
    return function () { h ^= h << 13; h >>>= 0; h ^= h >>> 17; h ^= h << 5; h >>>= 0; return h; };
  }

  // Draws the code's picture: finder squares in three corners, modules derived from the code id.
  function draw(id) {
    var n = 25, cell = 10, ctx = $('qr').getContext('2d'), next = hash(id);
    ctx.fillStyle = '#fff';
    ctx.fillRect(0, 0, 250, 250);
    ctx.fillStyle = '#1d2129';
    function finder(x, y) {
      ctx.fillRect(x * cell, y * cell, 7 * cell, 7 * cell);
      ctx.fillStyle = '#fff'; ctx.fillRect((x + 1) * cell, (y + 1) * cell, 5 * cell, 5 * cell);
      ctx.fillStyle = '#1d2129'; ctx.fillRect((x + 2) * cell, (y + 2) * cell, 3 * cell, 3 * cell);
    }
    for (var y = 0; y < n; y++) for (var x = 0; x < n; x++) {
      var inFinder = (x < 8 && y < 8) || (x >= n - 8 && y < 8) || (x < 8 && y >= n - 8);
      if (!inFinder && next() % 2) ctx.fillRect(x * cell, y * cell, cell, cell);
    }
    finder(0, 0); finder(n - 7, 0); finder(0, n - 7);
  }

  function mask(text) {
    $('mask-text').textContent = text;
    $('mask').classList.toggle('hidden', !text);
  }

  function poll() {
    Zeb.api('GET', '/api/v1/web/qrcode/' + encodeURIComponent(codeId)).then(function (r) {
      if (r.errCode) { clearInterval(timer); mask('二维码已失效'); return Login.showError($('error'), r); }
      if (r.data.state === 'expired') { clearInterval(timer); mask('二维码已过期'); $('status').textContent = ''; }
      if (r.data.state === 'scanned') {
        clearInterval(timer);
        mask('已扫码');
        $('refresh').classList.add('hidden');
        if (r.data.ssid) Login.verified(r.data.ssid, $('status'));
      }
    });
  }

  function newCode() {
    clearInterval(timer);
    mask('');
    $('refresh').classList.remove('hidden');
    $('error').textContent = '';
    var accessId = Zeb.query('accessid') || '';
    if (Zeb.query('qrcodetype') !== 'miniprogram') {
      $('status').textContent = '';
      return Login.showError($('error'), { errCode: 'InvalidCallback' });
    }
    Zeb.api('POST', '/api/v1/web/qrcode', { accessid: accessId }).then(function (r) {
      if (r.errCode) { $('status').textContent = ''; return Login.showError($('error'), r); }
      codeId = r.data.codeId;
      draw(codeId);
      $('status').textContent = '二维码 ' + Math.round(r.data.expiresIn / 60) + ' 分钟内有效';
      timer = setInterval(poll, 1500);
    });
  }

  $('refresh').addEventListener('click', newCode);
  $('scan').addEventListener('click', function () {
    if (!codeId) return;
    Zeb.api('POST', '/api/v1/web/qrcode/' + encodeURIComponent(codeId) + '/scan', { identity: $('identity').value.trim() })
      .then(function (r) { if (r.errCode) return Login.showError($('error'), r); poll(); });
  });
  Login.start();
  newCode();
})();
