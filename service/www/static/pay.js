// Script of pay.html (kept out of the page: its Content-Security-Policy allows no inline script).
(function () {
  'use strict';
  var $ = function (id) { return document.getElementById(id); };
  var selected = null;
  var csource = Zeb.query('csource') || '';

  function closeWindow(updated) {
    // updateVipInfo and closeWindow both close the payment window; the client then refreshes membership.
    if (!Zeb.call(updated ? 'updateVipInfo' : 'closeWindow')) window.history.back();
  }

  Zeb.api('GET', '/api/v1/pay/plans').then(function (r) {
    if (r.errCode) return $('error').textContent = Zeb.errorText(r.errCode, r.errMsg);
    r.data.plans.forEach(function (p, index) {
      var card = Zeb.el('div', { class: 'plan' }, [
        Zeb.el('div', { text: p.name }),
        Zeb.el('div', { class: 'price', text: '¥' + (p.price / 100).toFixed(2) }),
        Zeb.el('div', { class: 'muted', text: p.months + ' 个月' })
      ]);
      card.addEventListener('click', function () {
        Array.prototype.forEach.call(document.querySelectorAll('.plan'), function (c) { c.classList.remove('selected'); });
        card.classList.add('selected');
        selected = p;
        $('pay').disabled = false;
      });
      $('plans').appendChild(card);
      if (index === 1) card.click();
    });
  });
  Zeb.api('GET', '/api/v1/user/info').then(function (r) {
    $('who').textContent = r.errCode ? '请先登录后再开通会员' : '当前账号：' + r.data.displayName + (r.data.vipLevel ? '（会员）' : '');
  });

  $('pay').addEventListener('click', function () {
    if (!selected) return;
    $('pay').disabled = true;
    $('error').textContent = '';
    Zeb.api('POST', '/api/v1/pay/orders', { planid: selected.planid, csource: csource }).then(function (r) {
      if (r.errCode) throw r;
      return Zeb.api('POST', '/api/v1/pay/orders/' + encodeURIComponent(r.data.orderid) + '/complete', {});
    }).then(function (r) {
      if (r.errCode) throw r;
      $('choose').classList.add('hidden');
      $('done').classList.remove('hidden');
      $('done-text').textContent = '会员有效期至 ' + Zeb.date(r.data.vipExpiresAt).slice(0, 10);
    }).catch(function (r) {
      $('pay').disabled = false;
      $('error').textContent = r.errCode === 'userNotLogin' ? '请先登录后再开通会员' : Zeb.errorText(r.errCode, r.errMsg);
    });
  });
  $('browser').addEventListener('click', function () {
    if (!Zeb.call('lumoOpenVipAutoLoginUrl', { params: { url: window.location.href } })) Zeb.toast('已在浏览器中打开');
  });
  $('close').addEventListener('click', function () { closeWindow(false); });
  $('finish').addEventListener('click', function () { closeWindow(true); });
  Zeb.bridgeNotice();
  Zeb.ready();
})();
