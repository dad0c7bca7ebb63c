// Document page: the file's facts, a reading view for text and pictures, links to its neighbours.
(function () {
  'use strict';
  var $ = function (id) { return document.getElementById(id); };
  var kindNames = { word: '文字文档', excel: '表格', ppt: '演示文稿', pdf: 'PDF 文档', note: '笔记', pom: '流程图',
    pof: '思维导图', pic: '图片', h5: 'H5 页面', zip: '压缩包', txt: '文本', other: '其他文件' };
  var textPreviewBytes = 256 * 1024;
  var id = window.location.pathname.split('/').pop();
  var item = null;

  function facts(i) {
    var dl = Zeb.el('dl', { class: 'facts' });
    [['名称', i.fname], ['类型', kindNames[i.kind] || i.kind], ['大小', Zeb.size(i.fsize) + '（' + i.fsize + ' 字节）'],
      ['修改时间', Zeb.date(i.mtime)], ['版本', i.historyid], ['SHA-256', i.sha256]].forEach(function (f) {
      dl.appendChild(Zeb.el('dt', { text: f[0] }));
      dl.appendChild(Zeb.el('dd', { text: f[1] }));
    });
    return dl;
  }

  function showText(body) {
    var pre = Zeb.el('pre', { class: 'text', text: '正在读取…' });
    body.appendChild(pre);
    fetch('/api/v1/files/' + id + '/content?inline=1', { credentials: 'same-origin',
      headers: { Range: 'bytes=0-' + (textPreviewBytes - 1) } })
      .then(function (r) { if (!r.ok) throw new Error(r.status); return r.text(); })
      .then(function (t) {
        pre.textContent = t;
        if (item.fsize > textPreviewBytes) body.appendChild(Zeb.el('p', { class: 'muted', text: '仅显示前 256 KB，完整内容请下载。' }));
      }, function () { pre.textContent = '内容读取失败，请稍后重试'; });
  }

  function render(i) {
    item = i;
    document.title = i.fname;
    $('favicon').href = '/static/icons/' + i.kind + '.png';
    $('kind-icon').src = '/static/icons/' + i.kind + '.png';
    $('doc-name').textContent = i.fname;
    $('doc-sub').textContent = (kindNames[i.kind] || i.kind) + ' · ' + Zeb.size(i.fsize) + ' · ' + Zeb.date(i.mtime) + ' 更新';
    $('download').disabled = false;
    // In a web browser: the desktop client opens the same document (the zebdocs:// link it registers).
    if (!Zeb.hasBridge) {
      $('open-desktop').href = 'zebdocs://open?file=' + encodeURIComponent(i.id);
      $('open-desktop').classList.remove('hidden');
    }
    var body = $('body');
    body.textContent = '';
    if (i.kind === 'txt' || i.kind === 'note' || /\.csv$/i.test(i.fname)) {
      showText(body);
    } else if (i.kind === 'pic' && !/\.svg$/i.test(i.fname)) {
      body.appendChild(Zeb.el('div', { class: 'picture' }, [Zeb.el('img', { src: '/api/v1/files/' + id + '/content?inline=1', alt: i.fname })]));
    } else {
      body.appendChild(Zeb.el('div', { class: 'placeholder' }, [
        Zeb.el('img', { src: '/static/icons/' + i.kind + '.png', alt: '' }),
        Zeb.el('div', { text: '此类文档暂不支持在线预览，可下载后查看' })
      ]));
    }
    body.appendChild(facts(i));
    loadOthers(i);
  }

  function loadOthers(i) {
    Zeb.api('GET', '/api/v1/files?groupid=' + encodeURIComponent(i.groupid) + '&parentid=' + encodeURIComponent(i.parentid)).then(function (r) {
      if (r.errCode) return;
      var list = $('others');
      r.data.items.filter(function (o) { return o.ftype === 'file' && o.id !== i.id; }).forEach(function (o) {
        var link = Zeb.el('a', { href: o.url }, [Zeb.el('img', { src: '/static/icons/' + o.kind + '.png', alt: '' }), document.createTextNode(o.fname)]);
        link.addEventListener('click', function (e) {
          // In the client a document opens in a tab of its own.
          if (Zeb.hasBridge) { e.preventDefault(); Zeb.call('openFile', { url: o.url, fileName: o.fname }); }
        });
        list.appendChild(Zeb.el('li', {}, [link]));
      });
      $('others-card').classList.toggle('hidden', !list.children.length);
    });
  }

  $('download').addEventListener('click', function () {
    if (!item) return;
    if (!Zeb.call('callFileDownload', { files: [{ id: item.id, groupid: item.groupid, fname: item.fname, fsize: item.fsize, ftype: 'file', historyid: item.historyid }] }))
      window.location.href = '/api/v1/files/' + id + '/content';
  });

  Zeb.onSessionGone = function () { if (Zeb.hasBridge) Zeb.call('lumoLogin'); };
  Zeb.bridgeNotice();
  Zeb.api('GET', '/api/v1/files/' + encodeURIComponent(id)).then(function (r) {
    if (r.errCode) {
      document.title = '文档不可用';
      $('doc-name').textContent = r.errCode === 'userNotLogin' ? '请先登录' : '文档不存在或已被删除';
      $('body').textContent = Zeb.errorText(r.errCode, r.errMsg);
    } else {
      render(r.data.item);
    }
    Zeb.ready();
  });
})();
